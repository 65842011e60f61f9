#pragma once

#include "problem/TextOutputFile.hpp"
#include "propagation/SampleSink.hpp"

#include <optional>
#include <string>

// The text file of a propagated trajectory: a header of column titles, one line per sample (time in days, six
// elements or position and velocity, mass, optionally the costates, the thrust level and the command with its two
// angles), and an end marker. Formats: 1 Keplerian, 2 Cartesian, 4 and 8 equinoctial. The lines are written as the
// samples come; the file appears under its name only once finish has completed it (see TextOutputFile).
class TrajectoryFile final : public SampleSink {
public:
    static bool supportsFormat(int format);

    // Opens the file and writes the header; see isOpen. A format other than 1, 2, 4 or 8 opens nothing. mu, the
    // gravitational parameter in m³/s², places the samples of a Cartesian file on their orbits.
    TrajectoryFile(const std::string& path, int format, bool withCostates, bool withCommand, double mu);

    bool isOpen() const { return file_ && file_->isOpen(); }
    // Why the file could not be opened or finished (TextOutputFile::fault), or that its format is unknown.
    std::string fault() const;

    // One line. The command columns of a sample without a command are left out.
    void take(const TrajectorySample& sample) override;
    // Writes the end marker and puts the file in place. False when the file was not open or any of it could not be
    // written, in which case nothing is left behind.
    bool finish();

private:
    // The six columns after the time: the elements of the format (angles in degrees, a in metres) or the position
    // (m) and velocity (m/s).
    void sixColumns(const TrajectorySample& sample, double* columns) const;

    std::optional<TextOutputFile> file_;
    int format_;
    bool withCostates_;
    bool withCommand_;
    double mu_;
};
