#include "foundation/maths.hpp"

namespace korvel {

Quat power(const Quat& q, double t) {
    double w = q.w, x = q.x, y = q.y, z = q.z;
    if (w >= 0) {
        if (w > 0.9999) return {t * w + (1 - t), t * x, t * y, t * z};
        double th = std::acos(w), s = std::sin(th);
        double k0 = std::sin((1 - t) * th) / s, k1 = std::sin(t * th) / s;
        return {k1 * w + k0, k1 * x, k1 * y, k1 * z};
    }
    // The shortest arc goes to -q; the negated result is the same rotation.
    if (w < -0.9999) return {t * w + t - 1, t * x, t * y, t * z};
    double th = std::acos(-w), s = std::sin(th);
    double k0 = std::sin((1 - t) * th) / s, k1 = std::sin(t * th) / s;
    return {k1 * w - k0, k1 * x, k1 * y, k1 * z};
}

}  // namespace korvel
