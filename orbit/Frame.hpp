#pragma once

#include <string>

struct Transform;

// A named reference frame in a tree of frames. Orbits and states only carry a pointer to their frame.
class Frame {
public:
    Frame(const std::string& name, const Frame* parent)
        : name_(name), parent_(parent), depth_(parent ? parent->depth() + 1 : 0) {}
    virtual ~Frame() = default;

    // The transform that takes coordinates of this frame to its parent's.
    virtual Transform transformToParent() const = 0;

    const std::string& name() const { return name_; }
    const Frame* parent() const { return parent_; }
    int depth() const { return depth_; }

private:
    std::string name_;
    const Frame* parent_;
    int depth_;
};
