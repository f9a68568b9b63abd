// The display window: the visible page (or the text screen) scaled into a 4:3 area as the
// monitor of the PC showed it, letterboxed in a window of another shape; its keys as BIOS key
// codes and its pointer as the mouse, in pixels of the page shown.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>

#include "platform/font8x8.h"
#include "platform/graphics.h"
#include "platform/mouse.h"
#include "platform/presenter.h"
#include "platform/sdl_keys.h"
#include "platform/text_mirror.h"

namespace daq {

namespace {

constexpr int kStartHeight = 720;  // 960 x 720 where the screen has room
constexpr int kTextLines = 350;    // the text screen: 25 rows of 14 lines
constexpr int kCellWidth = 8, kCellHeight = 14;
constexpr int kGlyphTop = (kCellHeight - 8) / 2;
constexpr int kCursorTop = 11, kCursorBottom = 12;  // the underline cursor of the cell

// The largest 4:3 area of a w x h window, centred.
SDL_Rect picture_area(int w, int h) {
  int pw = w, ph = w * 3 / 4;
  if (ph > h) {
    ph = h;
    pw = h * 4 / 3;
  }
  return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

uint32_t argb(int colour) {
  const uint8_t* c = kEgaPalette[colour & 15];
  return 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

int button_bit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return Mouse::kLeft;
    case SDL_BUTTON_RIGHT: return Mouse::kRight;
    case SDL_BUTTON_MIDDLE: return Mouse::kMiddle;
    default: return 0;
  }
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's answer to a connection that broke (an X server that died, an ssh -X session that
// dropped) is to end the process. Its I/O error handler is made quiet and the display's exit
// handler, which Xlib calls in place of exit(), notes the loss and returns: Xlib then fails
// every further call on that display at once, and the window calls SDL no more. Xlib calls
// back without a context; there is one window, and the note is the module's.
bool g_connection_lost = false;

void note_connection_lost(Display*, void*) { g_connection_lost = true; }

// Also sets the exit handler of a display SDL opened that the window has not seen yet (the
// loss may come while the window is being made).
int quiet_io_error(Display* display) {
  XSetIOErrorExitHandler(display, note_connection_lost, nullptr);
  g_connection_lost = true;
  return 0;
}

// A request the server refused (as a server going away refuses the window's last drawing,
// GLXBadDrawable) would end the process too: the window's errors never end the acquisition.
// The first is said on stderr.
int window_request_error(Display* display, XErrorEvent* e) {
  static bool said = false;
  if (!said) {
    said = true;
    char text[128] = "";
    XGetErrorText(display, e->error_code, text, sizeof text);
    std::fprintf(stderr, "daq: the display window's request %d was refused (%s); the program goes on\n",
                 e->request_code, text);
  }
  return 0;
}
#endif

class SdlWindow : public Presenter {
 public:
  SdlWindow() {
    for (int c = 0; c < 16; ++c) palette_[c] = argb(c);
  }
  ~SdlWindow() override {
    // A lost window's resources went with its server; SDL must not be asked to free them.
    if (connection_lost()) return;
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    // SDL's video stays up for the rest of the program: a window opened again needs it, and the
    // X libraries it loaded stay loaded until the program ends.
  }

  bool open(std::string& why_not) {
    // The program has its own handlers for Ctrl-C and SIGTERM; the window must not take them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The picture is drawn by the CPU and put into the window as an image (shared memory on a
    // local server): 640 x 480 scaled needs no GPU, works the same over a remote X session, and
    // keeps the GL driver out of the program. With it came some thirty driver threads, and its
    // libraries' exit code now and then found the heap corrupted as the program ended. The
    // environment's SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION still choose otherwise.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#if defined(SDL_VIDEO_DRIVER_X11)
    XSetIOErrorHandler(quiet_io_error);
    XSetErrorHandler(window_request_error);
#endif
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return failed(why_not);
    int h = kStartHeight;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) h = std::min(h, usable.h * 9 / 10);
    // Made hidden and shown once the watch on its connection is set.
    window_ = SDL_CreateWindow("DAQ", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, h * 4 / 3, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window_) return failed(why_not);
    watch_connection();
    SDL_SetWindowMinimumSize(window_, 320, 240);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return failed(why_not);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 Graphics::kWidth, Graphics::kHiHeight);
    if (!texture_) return failed(why_not);
    SDL_StopTextInput();  // keys are read as keys, never through an input method
    SDL_ShowWindow(window_);
    show();
    return true;
  }

  bool lost(std::string& server) const override {
    if (connection_lost()) server = server_;
    return connection_lost();
  }

  void pump(Mouse& mouse, PresenterInput& in) override {
    if (connection_lost()) return;
    // A click that came and went within one pump is held until this one, so it is seen.
    buttons_ &= ~release_now_;
    release_now_ = 0;
    int pressed_now = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          in.closed = true;
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) in.closed = true;
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) show();
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) buttons_ = 0;
          break;
        case SDL_KEYDOWN:
          if (e.key.keysym.scancode == SDL_SCANCODE_F12) {
            in.snapshot = true;
          } else if (int code = bios_key_for_sdl(e.key.keysym.scancode, e.key.keysym.mod);
                     code != 0 && in.key_count < static_cast<int>(std::size(in.keys))) {
            in.keys[in.key_count++] = code;
          }
          break;
        case SDL_MOUSEMOTION:
          pointer_at(mouse, e.motion.x, e.motion.y);
          break;
        case SDL_MOUSEBUTTONDOWN:
          pointer_at(mouse, e.button.x, e.button.y);
          buttons_ |= button_bit(e.button.button);
          pressed_now |= button_bit(e.button.button);
          break;
        case SDL_MOUSEBUTTONUP:
          pointer_at(mouse, e.button.x, e.button.y);
          if (pressed_now & button_bit(e.button.button)) {
            release_now_ |= button_bit(e.button.button);
          } else {
            buttons_ &= ~button_bit(e.button.button);
          }
          break;
        default:
          break;
      }
    }
    mouse.device_buttons(buttons_);
    if (mouse.take_warp()) warp_to(mouse.x(), mouse.y());
  }

  void present(const Graphics& g, const TextMirror& text) override {
    if (connection_lost()) return;
    void* raw = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &raw, &pitch) != 0) return;
    if (g.graphics_shown()) {
      lines_ = g.height();
      const uint8_t* page = g.page_pixels(g.visual_page());
      for (int y = 0; y < lines_; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<char*>(raw) + y * pitch);
        for (int x = 0; x < Graphics::kWidth; ++x) row[x] = palette_[page[y * Graphics::kWidth + x]];
      }
    } else {
      lines_ = kTextLines;
      draw_text_screen(text, static_cast<char*>(raw), pitch);
    }
    SDL_UnlockTexture(texture_);
    has_picture_ = true;
    show();
  }

 private:
  static bool connection_lost() {
#if defined(SDL_VIDEO_DRIVER_X11)
    return g_connection_lost;
#else
    return false;
#endif
  }

  // Where the window's display server is, and the handlers that keep the program alive when
  // the connection to it breaks (X only; other servers end the window as SDL does).
  void watch_connection() {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    if (const char* name = DisplayString(display)) server_ = name;
    XSetIOErrorHandler(quiet_io_error);
    XSetErrorHandler(window_request_error);
    XSetIOErrorExitHandler(display, note_connection_lost, nullptr);
#endif
  }

  bool failed(std::string& why_not) {
    why_not = SDL_GetError();
    if (why_not.empty()) why_not = "the window could not be opened";
    return false;
  }

  // The texture's picture into the window's 4:3 area, black around it (all black before the
  // first picture).
  void show() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (has_picture_) {
      SDL_Rect source = {0, 0, Graphics::kWidth, lines_};
      SDL_Rect area = picture_area(w, h);
      SDL_RenderCopy(renderer_, texture_, &source, &area);
    }
    SDL_RenderPresent(renderer_);
  }

  void draw_text_screen(const TextMirror& text, char* raw, int pitch) {
    for (int row = 0; row < TextMirror::kRows; ++row) {
      for (int column = 0; column < TextMirror::kColumns; ++column) {
        const TextMirror::Cell& cell = text.cell(column, row);
        uint32_t fore = palette_[cell.attr & 15], back = palette_[(cell.attr >> 4) & 7];
        const uint8_t* glyph = font8x8_glyph(cell.ch);
        bool cursor = row == text.cursor_row() && column == text.cursor_column();
        for (int line = 0; line < kCellHeight; ++line) {
          int glyph_row = line - kGlyphTop;
          uint8_t bits = glyph_row >= 0 && glyph_row < 8 ? glyph[glyph_row] : 0;
          if (cursor && line >= kCursorTop && line <= kCursorBottom) bits = 0xFF;
          auto* out = reinterpret_cast<uint32_t*>(raw + (row * kCellHeight + line) * pitch) + column * kCellWidth;
          for (int x = 0; x < kCellWidth; ++x) out[x] = bits & (0x80 >> x) ? fore : back;
        }
      }
    }
  }

  // The window's pointer at window point (wx, wy) as a pixel of the page shown.
  void pointer_at(Mouse& mouse, int wx, int wy) {
    if (wx == warped_x_ && wy == warped_y_) return;  // the echo of our own warp: already set
    warped_x_ = warped_y_ = -1;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_Rect a = picture_area(w, h);
    if (a.w <= 0 || a.h <= 0) return;
    int x = (wx - a.x) * Graphics::kWidth / a.w, y = (wy - a.y) * lines_ / a.h;
    mouse.device_moved(std::clamp(x, 0, Graphics::kWidth - 1), std::clamp(y, 0, lines_ - 1));
  }

  // The pointer to the centre of page pixel (x, y), when it is over the window: a pointer the
  // operator took to another window stays there.
  void warp_to(int x, int y) {
    if (SDL_GetMouseFocus() != window_) return;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_Rect a = picture_area(w, h);
    warped_x_ = a.x + (2 * x + 1) * a.w / (2 * Graphics::kWidth);
    warped_y_ = a.y + (2 * y + 1) * a.h / (2 * lines_);
    SDL_WarpMouseInWindow(window_, warped_x_, warped_y_);
  }

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool has_picture_ = false;
  int lines_ = kTextLines;  // lines of the picture in the texture
  int buttons_ = 0;
  int release_now_ = 0;
  int warped_x_ = -1, warped_y_ = -1;
  uint32_t palette_[16];
  std::string server_;
};

}  // namespace

}  // namespace daq

// The one entry point of the window module (loaded when a window is first wanted): a window,
// or null with the reason.
extern "C" __attribute__((visibility("default"))) daq::Presenter* daq_open_window(std::string* why_not) {
  auto window = std::make_unique<daq::SdlWindow>();
  if (!window->open(*why_not)) return nullptr;
  return window.release();
}
