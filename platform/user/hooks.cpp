#include "platform/user/hooks.h"

#include <algorithm>

#include "platform/user/detail/user_state.h"

using namespace lv::user::detail;

namespace {

bool known_hook(INT16 id) { return id == WH_GETMESSAGE || id == WH_SYSMSGFILTER || id == WH_MSGFILTER; }

// Runs the hook at `index` of the chain of `id`, keeping track of it so that its DefHookProc
// knows where it stands.
LRESULT run_hook(INT16 id, size_t index, INT16 code, WPARAM wParam, LPARAM lParam) {
    auto& s = state();
    auto& chain = s.hooks[id];
    if (index >= chain.size())
        return 0;
    HOOKPROC proc = chain[index].proc;
    s.running_hooks.emplace_back(id, index);
    struct Pop {
        ~Pop() { state().running_hooks.pop_back(); }
    } pop;
    return proc(code, wParam, lParam);
}

}  // namespace

FARPROC SetWindowsHook(INT16 id, FARPROC proc) {
    if (!known_hook(id) || !proc)
        return nullptr;
    auto& chain = state().hooks[id];
    FARPROC previous = chain.empty() ? nullptr : reinterpret_cast<FARPROC>(chain.front().proc);
    chain.insert(chain.begin(), HookEntry{reinterpret_cast<HOOKPROC>(proc)});
    // A hook installed while others run shifts their places by one.
    for (auto& [rid, index] : state().running_hooks)
        if (rid == id)
            ++index;
    return previous;
}

BOOL UnhookWindowsHook(INT16 id, FARPROC proc) {
    auto& chain = state().hooks[id];
    auto target = reinterpret_cast<HOOKPROC>(proc);
    auto it = std::find_if(chain.begin(), chain.end(), [&](const HookEntry& h) { return h.proc == target; });
    if (it == chain.end())
        return FALSE16;
    size_t removed = static_cast<size_t>(it - chain.begin());
    chain.erase(it);
    for (auto& [rid, index] : state().running_hooks)
        if (rid == id && index >= removed)  // unsigned wrap at 0 is undone by the +1 of DefHookProc
            --index;
    return TRUE16;
}

LRESULT DefHookProc(INT16 code, WPARAM wParam, LPARAM lParam, FARPROC* next) {
    auto& s = state();
    if (!s.running_hooks.empty()) {
        auto [id, index] = s.running_hooks.back();
        return run_hook(id, index + 1, code, wParam, lParam);
    }
    // Called outside a hook call: the caller's saved hook is all there is to go by.
    if (next && *next)
        return reinterpret_cast<HOOKPROC>(*next)(code, wParam, lParam);
    return 0;
}

namespace lv::user {

LRESULT call_hooks(INT16 id, INT16 code, WPARAM wParam, LPARAM lParam) { return run_hook(id, 0, code, wParam, lParam); }

size_t hook_count(INT16 id) {
    auto& hooks = state().hooks;
    auto it = hooks.find(id);
    return it == hooks.end() ? 0 : it->second.size();
}

}  // namespace lv::user
