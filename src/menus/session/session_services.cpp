#include "menus/session/session_services.hpp"

#include "menus/session/game_widget.hpp"
#include "ui/widgets/widget.hpp"

namespace korvel {

namespace {
// The game widget is held weakly: a session that ends without clearing it leaves no
// dangling pointer behind.
std::weak_ptr<Widget>& gameplay_slot() {
    static std::weak_ptr<Widget> w;
    return w;
}
bool& cursor_slot() {
    static bool needed = false;
    return needed;
}

void follow_cursor(Widget* w) {
    if (!w) return;
    if (GameWidget* g = GameWidget::of(*w)) g->set_field("Mode", Symbol{cursor_slot() ? "menu" : "playing"});
}
}  // namespace

SessionServices& session_services() {
    static SessionServices s;
    return s;
}

GameHostOptions host_options(const SessionServices& s) {
    return {.resources = s.resources, .input = s.input, .effects = s.effects, .texture_detail = s.texture_detail};
}

namespace {
std::shared_ptr<void>& session_slot() {
    static std::shared_ptr<void> s;
    return s;
}
// The session is dropped from an update of the widget root, so it never dies inside one of
// its own callbacks.
void release_later(std::shared_ptr<void> dying) {
    if (!dying) return;
    if (Widget* root = widget_root()())
        root->add_widget_update("release-session", [dying](Widget&, double) { return false; });
}
}  // namespace

void keep_session_until_quit(std::shared_ptr<void> session, Widget& screen) {
    release_later(std::exchange(session_slot(), session));
    std::weak_ptr<void> weak = session;
    screen.add_event("quit", [weak](Widget&) {
        if (session_slot() && session_slot() == weak.lock()) release_later(std::exchange(session_slot(), {}));
    });
}

void end_kept_session() {
    std::shared_ptr<void> s = std::exchange(session_slot(), {});
    s.reset();
}

Widget* Gameplay() {
    auto w = gameplay_slot().lock();
    return w.get();
}

void SetGameplay(Widget* game_widget) {
    // A game widget is always in the tree; one without a parent would not be kept.
    gameplay_slot() = game_widget ? game_widget->shared() : nullptr;
    follow_cursor(game_widget);
}

void cursor_needed(bool needed) {
    cursor_slot() = needed;
    follow_cursor(Gameplay());
}

bool is_cursor_needed() { return cursor_slot(); }

}  // namespace korvel
