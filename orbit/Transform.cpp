#include "orbit/Transform.hpp"

#include "orbit/CalendarDate.hpp"

namespace {

const RotationQuaternion& identityRotation() {
    // Angle 0 about any axis; the x axis is as good as another.
    static const RotationQuaternion rotation(Vector3{1.0, 0.0, 0.0}, 0.0);
    return rotation;
}

Transform makeIdentityTransform() {
    CalendarDate j2000;
    j2000.year = 2000;
    j2000.month = 1;
    j2000.day = 1;
    j2000.hour = 12;
    return Transform{makeEpoch(j2000), "Identity", PVRecord(), identityRotation(), identityRotation(), {}, {}};
}

} // namespace

const Transform& identityTransform() {
    static const Transform identity = makeIdentityTransform();
    return identity;
}
