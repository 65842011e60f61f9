#include "orbit/InertialFrames.hpp"

namespace {

struct FrameTree {
    GcrfFrame gcrf;
    IcrfFrame icrf{&gcrf};
    Eme2000Frame eme2000{&gcrf};
};

// Built on first use and never released: orbits and states anywhere in the process may still point at the frames
// while static objects are torn down at exit.
const FrameTree& frameTree() {
    static const FrameTree* const tree = new FrameTree;
    return *tree;
}

// Creates the frames, then the identity transform (with its rotation), while the library is loaded, so that they
// exist before any caller asks for them.
[[maybe_unused]] const bool createdAtLoad = (frameTree(), identityTransform(), true);

} // namespace

Transform GcrfFrame::transformToParent() const {
    return identityTransform();
}

Transform IcrfFrame::transformToParent() const {
    return identityTransform();
}

Transform Eme2000Frame::transformToParent() const {
    return identityTransform();
}

const Frame* gcrfFrame() {
    return &frameTree().gcrf;
}

const Frame* icrfFrame() {
    return &frameTree().icrf;
}

const Frame* eme2000Frame() {
    return &frameTree().eme2000;
}
