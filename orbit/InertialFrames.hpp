#pragma once

#include "orbit/Frame.hpp"
#include "orbit/Transform.hpp"

// The inertial frames of the system: GCRF at the root, ICRF and EME2000 below it. They are aligned with one another
// (every step to the parent is the identity); the dynamics and the trajectory file work in EME2000.
class GcrfFrame : public Frame {
public:
    GcrfFrame() : Frame("GCRF", nullptr) {}
    Transform transformToParent() const override;
};

class IcrfFrame : public Frame {
public:
    explicit IcrfFrame(const Frame* gcrf) : Frame("ICRF", gcrf) {}
    Transform transformToParent() const override;
};

class Eme2000Frame : public Frame {
public:
    explicit Eme2000Frame(const Frame* gcrf) : Frame("EME2000", gcrf) {}
    Transform transformToParent() const override;
};

// The three process-wide frame objects. They are created once, when the library is loaded, and live until the
// process ends.
const Frame* gcrfFrame();
const Frame* icrfFrame();
const Frame* eme2000Frame();
