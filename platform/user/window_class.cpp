// Window classes: registration, lookup by name without regard to case, and the class words.
#include <cctype>
#include <cstring>

#include "platform/user/detail/user_state.h"
#include "platform/user/window.h"

namespace lv::user::detail {
namespace {

// The lengths are compared first, so the loop can index b up to a.size() without running past its
// end.
bool same_name(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    // toupper accepts only EOF and values an unsigned char can hold, so a char that is negative
    // must be cast first.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

void register_system_classes();  // controls.cpp

WindowClass* find_class(const std::string& name) {
    if (!state().system_classes) {
        // Set before the call, so that a lookup made during registration, such as the one in
        // RegisterClass, does not start it again.
        state().system_classes = true;
        register_system_classes();
    }
    for (auto& c : state().classes)
        if (same_name(c->name, name.c_str()))
            return c.get();
    return nullptr;
}

}  // namespace lv::user::detail

using namespace lv::user::detail;

BOOL RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 ||
        wc->cbWndExtra < 0)
        return FALSE16;
    // Names differing only in case clash: "Chart" is refused once "CHART" exists. The lookup
    // registers the system classes first, so their names count too.
    if (find_class(wc->lpszClassName))
        return FALSE16;
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->class_extra = wc->cbClsExtra;
    c->window_extra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    c->menu_name = wc->lpszMenuName ? wc->lpszMenuName : "";
    // The class's extra bytes start at zero; a negative count, refused above, would turn into a
    // huge size_t here.
    c->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    state().classes.push_back(std::move(c));
    return TRUE16;
}

BOOL UnregisterClass(const char* class_name, HINSTANCE) {
    auto& classes = state().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (!(*it)->system && same_name((*it)->name, class_name)) {
            classes.erase(it);  // windows of the class keep their shared copy
            return TRUE16;
        }
    }
    return FALSE16;
}

BOOL GetClassInfo(HINSTANCE, const char* class_name, WNDCLASS* out) {
    WindowClass* c = find_class(class_name);
    if (!c || !out)
        return FALSE16;
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->cbClsExtra = c->class_extra;
    out->cbWndExtra = c->window_extra;
    out->hInstance = c->instance;
    out->hIcon = c->icon;
    out->hCursor = c->cursor;
    out->hbrBackground = c->background;
    out->lpszMenuName = nullptr;
    // Points into the class's own string, so it holds only as long as the class does.
    out->lpszClassName = c->name.c_str();
    return TRUE16;
}

INT16 GetClassName(HWND hwnd, char* buffer, INT16 max) {
    Window* w = find_window(hwnd);
    if (!w || !buffer || max <= 0)
        return 0;
    // One byte is kept for the terminator: "Button" with max 4 gives "But" and returns 3.
    size_t n = std::min(w->cls->name.size(), static_cast<size_t>(max - 1));
    std::memcpy(buffer, w->cls->name.data(), n);
    buffer[n] = 0;
    return static_cast<INT16>(n);
}

WORD GetClassWord(HWND hwnd, INT16 index) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GCW_HBRBACKGROUND: return w->cls->background;
    case GCW_HICON: return w->cls->icon;
    default: break;
    }
    // A word needs two bytes: with 4 extra bytes, index 2 is the last that can be read and 3 gives
    // 0.
    if (index < 0 || static_cast<size_t>(index) + 2 > w->cls->extra.size())
        return 0;
    // Low byte first: 0x34, 0x12 reads as 0x1234.
    return static_cast<WORD>(w->cls->extra[index] | (w->cls->extra[index + 1] << 8));
}
