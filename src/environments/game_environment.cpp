/*
 * Draws a named environment from one cached instance, rebuilding and preloading it when the
 * request no longer continues the previous one. The drawer is a closure over this object, so both
 * ways of drawing share the same cache.
 */
#include "environments/game_environment.hpp"

namespace korvel {

void GameEnvironment::draw(GraphicContext& ctx, std::string_view name, double time, double alpha,
                           const Pivot& background) {
    // Time 12.5 followed by 12.5 keeps the instance, as in a pause; 12.5 followed by 0 makes a new
    // one.
    if (name != name_ || time < last_time_ || (!instance_ && !name.empty())) {
        name_ = std::string(name);
        // Loading is done now, before the first frame that shows the environment.
        GraphicTexturePreloadHandle blocking;
        instance_ = KorvelEnvironment_instanciate(KorvelEnvironmentsTable_ref(name));
        KorvelEnvironment_Preload(instance_.get());
        ++made_;
    }
    last_time_ = time;
    static const EnvironmentVariables variables = [](const Value&) { return Value("this is a test"); };
    KorvelEnvironment_Draw(instance_.get(), ctx, time,
                           {.global_alpha = alpha, .variables = variables, .pivot = background});
}

DrawingEffects::EnvironmentDrawer GameEnvironment::drawer() {
    return [this](GraphicContext& ctx, std::string_view name, double time, double alpha, const Pivot& background) {
        draw(ctx, name, time, alpha, background);
    };
}

}  // namespace korvel
