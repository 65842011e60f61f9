#pragma once

#include "orbit/PVRecord.hpp"

#include <cstdio>
#include <string>

// Conversion of the canonical, ε-scaled columns of a trajectory file to physical units.
struct TrajectoryScales {
    double lengthUnit = 1.0;   // metres per length unit
    double timeScale = 1.0;    // seconds per unit of the propagated (ε-scaled) time
    double massUnit = 1.0;     // kilograms per mass unit
    double inverseScale = 1.0; // 1/ε
};

// The text file of a propagated trajectory: a header of column titles, one line per sample (time in days, six
// elements or position and velocity, mass, optionally the costates, the thrust level and the command with its two
// angles), and an end marker. Formats: 1 Keplerian, 2 Cartesian, 4 and 8 equinoctial.
class TrajectoryFile {
public:
    static bool supportsFormat(int format);

    // Opens path for writing in text mode; see isOpen. The file is closed by the destructor.
    TrajectoryFile(const std::string& path, int format, bool withCostates, bool withCommand,
                   const TrajectoryScales& scales);
    ~TrajectoryFile();
    TrajectoryFile(const TrajectoryFile&) = delete;
    TrajectoryFile& operator=(const TrajectoryFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }

    void writeHeader();
    // One sample: its recorded (scaled) time and longitude, its 14 values converted to the file's representation
    // (still in canonical units), its thrust level and, when the file has command columns, the unit command (uT, uN,
    // uW).
    void writeSample(double time, double longitude, const double* converted, double thrustLevel,
                     const Vector3* command);
    void writeEnd();

private:
    std::FILE* file_;
    int format_;
    bool withCostates_;
    bool withCommand_;
    TrajectoryScales scales_;
};
