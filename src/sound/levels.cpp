/*
 * Turns letter strings into gain functions over a sound's played fraction, with a cut-off or a
 * scaling by the curve's end value where asked.
 */
#include "sound/levels.hpp"

namespace korvel {

Factor sound_tweak(double ymax, std::string_view letters) {
    return Factor(to_curve(make_curveT(0.0, 1.0, 0.0, ymax, letters)));
}

Factor tweak_curve(std::string_view letters, double min, double max) {
    return Factor(to_curve(make_curveT(0.0, 1.0, min, max, letters)));
}

Factor sound_tweak_shorten(double gainmax, std::string_view letters, double duration) {
    CurveTRef c = make_curveT(0.0, 1.0, 0.0, gainmax, letters);
    // With duration 0.5 the whole curve fits into the first half: t = 0.25 reads it at 0.5.
    return Factor([c, duration](double t) { return t < duration ? (*c)(t / duration) : 0.0; });
}

Factor tweak_env_curve(std::string_view letters, double min, double max) {
    CurveTRef c = make_curveT(0.0, 1.0, min, max, letters);
    double end = (*c)(1.0);
    double divisor = end == 0.0 ? 1.0 : end;
    return Factor([c, divisor](double t) { return (*c)(t) / divisor; });
}

}  // namespace korvel
