/*
 * Shows a desktop's pixels in an SDL window and turns SDL's key and mouse events into the
 * desktop's input. run_window sets up the window, renderer and texture, then either plays a script
 * or loops: it gathers events, lets the tasks run and redraws. Drawing, reading a shot back and
 * mapping the mouse all ask picture_place where the picture sits, so they agree after the window
 * is resized. A shot reads what the renderer holds, so draw must come before it.
 */
#include "tools/desktop/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/gdi/screen.h"

namespace lv::desktop {
namespace {

// SDL scan codes (USB usage ids) of the IBM PC keyboard's keys, with their set-1 codes.
const std::map<int, BYTE>& sdl_to_pc() {
    // Several SDL keys may share one code: both Enter keys give 28, and the arrows give the same
    // codes as the keypad digits 8, 4, 6 and 2. The simulated PC therefore cannot tell such keys
    // apart.
    static const std::map<int, BYTE> table = [] {
        std::map<int, BYTE> m{
            {SDL_SCANCODE_ESCAPE, 1},        {SDL_SCANCODE_MINUS, 12},       {SDL_SCANCODE_EQUALS, 13},
            {SDL_SCANCODE_BACKSPACE, 14},    {SDL_SCANCODE_TAB, 15},         {SDL_SCANCODE_LEFTBRACKET, 26},
            {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_RETURN, 28},      {SDL_SCANCODE_KP_ENTER, 28},
            {SDL_SCANCODE_LCTRL, 29},        {SDL_SCANCODE_RCTRL, 29},       {SDL_SCANCODE_SEMICOLON, 39},
            {SDL_SCANCODE_APOSTROPHE, 40},   {SDL_SCANCODE_GRAVE, 41},       {SDL_SCANCODE_LSHIFT, 42},
            {SDL_SCANCODE_BACKSLASH, 43},    {SDL_SCANCODE_COMMA, 51},       {SDL_SCANCODE_PERIOD, 52},
            {SDL_SCANCODE_SLASH, 53},        {SDL_SCANCODE_KP_DIVIDE, 53},   {SDL_SCANCODE_RSHIFT, 54},
            {SDL_SCANCODE_KP_MULTIPLY, 55},  {SDL_SCANCODE_PRINTSCREEN, 55}, {SDL_SCANCODE_LALT, 56},
            {SDL_SCANCODE_RALT, 56},         {SDL_SCANCODE_SPACE, 57},       {SDL_SCANCODE_CAPSLOCK, 58},
            {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},  {SDL_SCANCODE_HOME, 71},
            {SDL_SCANCODE_KP_7, 71},         {SDL_SCANCODE_UP, 72},          {SDL_SCANCODE_KP_8, 72},
            {SDL_SCANCODE_PAGEUP, 73},       {SDL_SCANCODE_KP_9, 73},        {SDL_SCANCODE_KP_MINUS, 74},
            {SDL_SCANCODE_LEFT, 75},         {SDL_SCANCODE_KP_4, 75},        {SDL_SCANCODE_KP_5, 76},
            {SDL_SCANCODE_RIGHT, 77},        {SDL_SCANCODE_KP_6, 77},        {SDL_SCANCODE_KP_PLUS, 78},
            {SDL_SCANCODE_END, 79},          {SDL_SCANCODE_KP_1, 79},        {SDL_SCANCODE_DOWN, 80},
            {SDL_SCANCODE_KP_2, 80},         {SDL_SCANCODE_PAGEDOWN, 81},    {SDL_SCANCODE_KP_3, 81},
            {SDL_SCANCODE_INSERT, 82},       {SDL_SCANCODE_KP_0, 82},        {SDL_SCANCODE_DELETE, 83},
            {SDL_SCANCODE_KP_PERIOD, 83},
        };
        const int digits[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5,
                              SDL_SCANCODE_6, SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9, SDL_SCANCODE_0};
        // The 0 is last in the list, as on the keyboard, so it gets 2 + 9 = 11.
        for (int i = 0; i < 10; ++i)
            m[digits[i]] = static_cast<BYTE>(2 + i);
        // Letters by keyboard row, as set 1 numbers them.
        const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
        const BYTE first[] = {16, 30, 44};
        // SDL numbers its letter keys alphabetically from A, while set 1 goes along the rows. S is
        // 18 after A and second in its row, so SDL_SCANCODE_A + 18 maps to 30 + 1 = 31.
        for (int r = 0; r < 3; ++r)
            for (int i = 0; rows[r][i] != 0; ++i)
                m[SDL_SCANCODE_A + (rows[r][i] - 'A')] = static_cast<BYTE>(first[r] + i);
        // F1 to F10 become 59 to 68. F11 and F12 get no entry because run_window uses them itself,
        // and their releases then find no code and are dropped.
        for (int f = 0; f < 10; ++f)
            m[SDL_SCANCODE_F1 + f] = static_cast<BYTE>(59 + f);
        return m;
    }();
    return table;
}

// Owns the SDL objects of one session. Since the destructor always calls SDL_Quit, create one only
// after SDL_Init has succeeded.
struct Sdl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Goes in the reverse order of creation, as the texture belongs to the renderer and the
    // renderer to the window. The null checks cover a setup that stopped halfway.
    ~Sdl() {
        if (texture)
            SDL_DestroyTexture(texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// The largest whole factor at which the screen fits the window, and where it sits centred.
SDL_Rect picture_place(SDL_Window* window, int width, int height) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // Whole division keeps each screen pixel a square block of equal size. A 640 x 350 screen in a
    // 1300 x 800 window gets min(2, 2) = 2, so it is 1280 x 700 and starts at (10, 50). The factor
    // never drops below 1, even where the screen does not fit.
    int scale = std::max(1, std::min(w / width, h / height));
    return SDL_Rect{(w - width * scale) / 2, (h - height * scale) / 2, width * scale, height * scale};
}

void draw(Sdl& sdl, const Desktop& desktop) {
    const int width = desktop.width(), height = desktop.height();
    std::vector<COLORREF> pixels = desktop.pixels();
    std::vector<uint32_t> argb(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        COLORREF c = pixels[i];
        // A COLORREF keeps red in its low byte and ARGB keeps blue there, so the two swap while
        // green stays in place. Pure red 0x0000FF becomes 0xFFFF0000, with the top byte set to
        // opaque.
        argb[i] = 0xFF000000u | (static_cast<uint32_t>(c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    SDL_UpdateTexture(sdl.texture, nullptr, argb.data(), width * 4);
    // Clears the whole window to black first, so the borders around the centred picture hold no
    // remains of an earlier size.
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_Rect place = picture_place(sdl.window, width, height);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &place);
    SDL_RenderPresent(sdl.renderer);
}

// Reads the picture back from the window's renderer (one screen pixel per window pixel at
// the picture's top-left sample) and writes it as PNG through the platform's writer.
bool save_window_shot(Sdl& sdl, const Desktop& desktop, const std::filesystem::path& path) {
    const int width = desktop.width(), height = desktop.height();
    SDL_Rect place = picture_place(sdl.window, width, height);
    std::vector<uint32_t> window_pixels(static_cast<size_t>(place.w) * place.h);
    if (SDL_RenderReadPixels(sdl.renderer, &place, SDL_PIXELFORMAT_ARGB8888, window_pixels.data(), place.w * 4) != 0)
        return false;
    // Exact, because picture_place made the width a whole multiple of the screen's.
    const int scale = place.w / width;
    std::vector<COLORREF> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Takes the top-left pixel of each block. At scale 2 with a 640 wide screen, pixel (3,
            // 1) is read at 1 * 2 * 1280 + 3 * 2 = 2566.
            uint32_t p = window_pixels[static_cast<size_t>(y) * scale * place.w + static_cast<size_t>(x) * scale];
            pixels[static_cast<size_t>(y) * width + x] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
    return bool(lv::gdi::write_png(path, pixels, static_cast<INT16>(width), static_cast<INT16>(height)));
}

// Turns a window position into a screen pixel. With the picture at x = 10 and scale 2, x = 15
// gives 2, while x = 4 lies in the border and is clamped to 0, so the desktop gets a point on its
// screen in either case.
POINT screen_point(Sdl& sdl, const Desktop& desktop, int x, int y) {
    SDL_Rect place = picture_place(sdl.window, desktop.width(), desktop.height());
    const int scale = std::max(1, place.w / desktop.width());
    int sx = std::clamp((x - place.x) / scale, 0, desktop.width() - 1);
    int sy = std::clamp((y - place.y) / scale, 0, desktop.height() - 1);
    return POINT{static_cast<INT16>(sx), static_cast<INT16>(sy)};
}

// Buttons other than right and middle, such as the side buttons of some mice, count as left.
lv::user::Button button_of(Uint8 sdl_button) {
    return sdl_button == SDL_BUTTON_RIGHT    ? lv::user::Button::Right
           : sdl_button == SDL_BUTTON_MIDDLE ? lv::user::Button::Middle
                                             : lv::user::Button::Left;
}

}  // namespace

BYTE pc_scan_of_sdl(int sdl_scancode) {
    auto it = sdl_to_pc().find(sdl_scancode);
    return it == sdl_to_pc().end() ? 0 : it->second;
}

// Returns 0 when the session ends normally and 1 with `error` filled when SDL cannot start, the
// window cannot be made or the script fails.
int run_window(Desktop& desktop, const WindowOptions& options, std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL cannot start: ") + SDL_GetError();
        return 1;
    }
    Sdl sdl;
    const int scale = std::clamp(options.scale, 1, 4);
    const std::string title = "Lorvane desktop - " + desktop.library_source();
    sdl.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  desktop.width() * scale, desktop.height() * scale, SDL_WINDOW_RESIZABLE);
    if (sdl.window)
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (sdl.renderer)
        sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        desktop.width(), desktop.height());
    // Each creation above is tried only if the one before it worked, so a missing texture stands
    // for a failure at any of the three.
    if (!sdl.texture) {
        error = std::string("SDL cannot open a window: ") + SDL_GetError();
        return 1;
    }
    SDL_SetWindowMinimumSize(sdl.window, desktop.width(), desktop.height());
    draw(sdl, desktop);

    // With a script the function returns when the last step is done and never enters the event
    // loop. An empty script text selects the loop.
    if (!options.script.empty()) {
        auto shot = [&](const std::string& name) {
            // The steps before a shot changed the desktop but not the window, so it is redrawn
            // before being read back. Each shot gives two files, one from the window and one
            // straight from the platform's screen, and both must succeed.
            draw(sdl, desktop);
            return save_window_shot(sdl, desktop, options.shots / (name + ".png")) &&
                   desktop.save_png(options.shots / (name + ".platform.png"));
        };
        return run_script(desktop, options.script, shot, error) ? 0 : 1;
    }

    int emulation = 0, shots = 0;
    for (bool running = true; running && desktop.clients_running();) {
        SDL_Event e;
        // Waits at most 50 ms, so the tasks and the picture keep moving without input.
        bool any = SDL_WaitEventTimeout(&e, 50) != 0;
        // Empties the queue before the redraw below, so a burst of mouse moves costs one drawing
        // and not one for each event.
        while (any) {
            switch (e.type) {
            case SDL_QUIT: running = false; break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F12) {
                    char name[32];
                    std::snprintf(name, sizeof name, "desktop-%03d.png", ++shots);
                    if (desktop.save_png(name))
                        std::printf("lvpc desktop: wrote %s\n", name);
                } else if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F11) {
                    // Steps through 0 to 8 and wraps: the first F11 selects 1, and after 8 comes
                    // 0.
                    emulation = (emulation + 1) % 9;
                    desktop.set_emulation(emulation);
                    std::printf("lvpc desktop: emulation %d\n", emulation);
                } else if (BYTE scan = pc_scan_of_sdl(e.key.keysym.scancode); scan != 0) {
                    // SDL repeats key-down events while a key is held, and they are passed on as
                    // further presses without a release between them.
                    desktop.key(scan, e.type == SDL_KEYDOWN);
                }
                break;
            case SDL_MOUSEMOTION: desktop.mouse_move(screen_point(sdl, desktop, e.motion.x, e.motion.y)); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                desktop.mouse_button(screen_point(sdl, desktop, e.button.x, e.button.y), button_of(e.button.button),
                                     e.type == SDL_MOUSEBUTTONDOWN);
                break;
            default: break;
            }
            any = SDL_PollEvent(&e) != 0;
        }
        // Also runs after a wait that brought no event, and before drawing, so the picture shows
        // what the tasks have just done.
        desktop.run();
        draw(sdl, desktop);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace lv::desktop
