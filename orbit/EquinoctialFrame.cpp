#include "orbit/EquinoctialFrame.hpp"

// Computes the three axes in one pass, sharing hx², hy² and hx·hy; hx = hy = 0 gives S = 1 and the
// unit axes x, y, z.
EquinoctialFrame equinoctialFrame(double hx, double hy) {
    const double hx2 = hx * hx, hy2 = hy * hy, hxy = hx * hy;
    const double S = 1.0 + hx2 + hy2;
    return {{(1.0 + hx2 - hy2) / S, 2.0 * hxy / S, -2.0 * hy / S},
            {2.0 * hxy / S, (1.0 - hx2 + hy2) / S, 2.0 * hx / S},
            {2.0 * hy / S, -2.0 * hx / S, (1.0 - hx2 - hy2) / S}};
}
