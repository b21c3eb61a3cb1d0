/*
 * Keeps global keyboard, typed-line and mouse state that the window message handlers fill and
 * per-frame code drains. OnKeyEvent and OnMouseMessage record presses, releases and hold durations
 * with the message timestamp. KeyHeldTime, IsKeyDown and ReadMouseAxis report accumulated hold
 * time measured against FrameClock and then reset it, so each call returns only the time since the
 * previous call. While the typed-line input mode is 1, new key presses also append characters to
 * g_typedLine until an Enter release marks the line complete. Mouse messages either drive look
 * axes (look enabled and cursor mode 0) or go to click-region hit testing and the gws window
 * layer; a region's last click and double click are each taken once.
 */
#include "client/screens/input.h"

#include <algorithm>
#include <cstring>

#include "client/arena/player_control.h"
#include "client/core/screen_state.h"
#include "client/screens/gws_core.h"
#include "client/screens/screen_surface.h"

KeyState g_keys;
TypedLine g_typedLine;
MouseInput g_mouse;
// Axes 0 and 1 follow the cursor's x side of the screen centre, axes 4 to 7 follow mouse message
// kinds; each keeps the same pressed/down/held accounting as a key.
MouseAxes g_mouseAxes;

namespace {

// PC keyboard scan codes as taken from the low byte of the key message data.
constexpr int kScanEscape = 1;
constexpr int kScanBackspace = 14;
constexpr int kScanEnter = 28;
constexpr int kScanLeftShift = 42;
constexpr int kScanRightShift = 54;

// Characters by scan code 0..127; 0 types nothing.
struct CharTables {
    char plain[128] = {};
    char shifted[128] = {};
    CharTables() {
        // Fills consecutive scan codes starting at first, one character from each string per code,
        // so both strings must be the same length; put(2, "1234567890-=", ...) stores '1' at 2 and
        // '=' at 13.
        auto put = [this](int first, const char* lower, const char* upper) {
            for (int i = 0; lower[i]; ++i) {
                plain[first + i] = lower[i];
                shifted[first + i] = upper[i];
            }
        };
        put(2, "1234567890-=", "!@#$%^&*()_+");
        put(16, "qwertyuiop[]", "QWERTYUIOP{}");
        put(30, "asdfghjkl;'", "ASDFGHJKL:\"");
        put(43, "/", "|");
        put(44, "zxcvbnm,./", "ZXCVBNM<>?");
        put(57, " ", " ");
    }
};
// Built once at static initialisation; codes not filled stay 0 and type nothing.
const CharTables kChars;

bool IsShift(int k) { return k == kScanLeftShift || k == kScanRightShift; }

// Adds the character for scan code k to the typed line unless the line is complete; k < 128 keeps
// the index inside the tables.
void TypeKey(int k) {
    TypedLine& line = g_typedLine;
    if (!line.complete && k < 128) {
        const char c = line.shift ? kChars.shifted[k] : kChars.plain[k];
        // The character is stored before the checks, but length only advances for a typed
        // character, so a rejected one is overwritten by the terminator below.
        line.text[line.length] = c;
        // A quote cannot start a line (it would open a quoted field of the chat's commands).
        if (c != 0 && !(line.length == 0 && (c == '"' || c == '\'')))
            ++line.length;
    }
    // Backspace has no character of its own; with shift held it empties the line, otherwise it
    // drops one character, and from an empty line the -1 is clamped back to 0.
    if (k == kScanBackspace)
        line.length = line.shift ? 0 : line.length - 1;
    // At kTypedLineMax a new character advances length to max + 1, is clamped back and then
    // overwritten by the terminator, so characters past the limit are dropped; text needs
    // kTypedLineMax + 1 slots.
    line.length = std::clamp(line.length, 0, kTypedLineMax);
    line.text[line.length] = '\0';
}

// Unsigned subtraction keeps the elapsed ticks correct when FrameClock wraps past the stored
// start.
int32_t Since(int32_t start) { return static_cast<int32_t>(FrameClock - static_cast<uint32_t>(start)); }

// pressed latches on every message, but timing starts only on the first transition, so repeated
// down messages do not restart the hold.
void AxisDown(int a, int32_t time) {
    g_mouseAxes.pressed[a] = 1;
    if (!g_mouseAxes.down[a]) {
        g_mouseAxes.down[a] = 1;
        g_mouseAxes.downTime[a] = time;
    }
}

void AxisUp(int a, int32_t time) {
    g_mouseAxes.released[a] = 1;
    if (g_mouseAxes.down[a]) {
        g_mouseAxes.down[a] = 0;
        // Only forward time is added; an older timestamp adds nothing.
        if (time > g_mouseAxes.downTime[a])
            g_mouseAxes.held[a] += time - g_mouseAxes.downTime[a];
        g_mouseAxes.downTime[a] = 0;
    }
}

void StoreButtons(int32_t buttons) {
    // Each field holds the masked MK_ bit, not 1, so callers test for nonzero.
    g_mouse.rightButton = buttons & MK_RBUTTON;
    g_mouse.leftButton = buttons & MK_LBUTTON;
    g_mouse.middleButton = buttons & MK_MBUTTON;
}

void HideSystemCursor() {
    // ShowCursor returns the display counter; decrementing until it is negative hides the cursor
    // however many shows were stacked.
    while (ShowCursor(FALSE) >= 0) {
    }
}

bool Inside(const ClickRegion& r, int x, int y) {
    // Bounds are exclusive: a region at x 10 with width 20 accepts x 11 to 29 only.
    return x > r.x && x < r.x + r.width && y > r.y && y < r.y + r.height;
}

// Copies and then clears the stored event, so each event is returned once and later calls return
// id 0.
int TakeEvent(RegionEvent& event, RegionEvent* out) {
    if (out)
        *out = event;
    const int id = event.id;
    event = RegionEvent{};
    return id;
}

}  // namespace

// Zeroes every record, then starts in free-cursor mode with a 640x480 clip rectangle.
void ResetInputState() {
    std::memset(&g_keys, 0, sizeof(g_keys));
    std::memset(&g_typedLine, 0, sizeof(g_typedLine));
    g_mouse = MouseInput{};
    std::memset(&g_mouseAxes, 0, sizeof(g_mouseAxes));
    g_mouse.cursorMode = 1;
    g_mouse.clipBottom = 479;
    g_mouse.clipRight = 639;
}

namespace {
// The records start as ResetInputState leaves them.
const bool kInputReset = (ResetInputState(), true);
}  // namespace

// ---- Keyboard ------------------------------------------------------------------------------------

void OnKeyEvent(uint32_t keyData, int32_t time) {
    // Set while the records are being updated and cleared at the end.
    g_keys.handlerBusy = 1;
    // The low byte is the scan code and bit 0x8000 marks a release.
    const int k = static_cast<int>(keyData & 0xFF);
    g_keys.lastScanCode = k;
    if (keyData & 0x8000) {
        g_keys.released[k] = 1;
        // A release without a recorded press only sets released; no time is added and text mode is
        // unaffected.
        if (g_keys.down[k] == 1) {
            g_keys.down[k] = 0;
            if (time > g_keys.downTime[k])
                g_keys.held[k] += time - g_keys.downTime[k];
            g_keys.downTime[k] = 0;
            // In text mode, Escape leaves text mode (which also resets key states) and Enter
            // closes the line so TypeKey stops appending.
            if (g_typedLine.inputMode == 1) {
                if (IsShift(k))
                    g_typedLine.shift = 0;
                else if (k == kScanEscape)
                    SetKeyInputMode(0);
                else if (k == kScanEnter)
                    g_typedLine.complete = 1;
            }
        }
    } else {
        g_keys.pressed[k] = 1;
        // Auto-repeat presses of a held key only set pressed; they neither restart timing nor type
        // again, so holding a key types it once.
        if (g_keys.down[k] == 0) {
            g_keys.downTime[k] = time;
            g_keys.down[k] = 1;
            g_keys.lastKey = static_cast<uint8_t>(k);
            if (g_typedLine.inputMode == 1) {
                // Shift sets the flag before TypeKey, and the shift codes have no character, so
                // the shift press itself types nothing.
                if (IsShift(k))
                    g_typedLine.shift = 1;
                TypeKey(k);
            }
        }
    }
    g_keys.handlerBusy = 0;
}

// Returns stored hold time plus the current hold up to FrameClock, then restarts the current hold
// at FrameClock; with held 30, down since 100 and FrameClock 150 it returns 80 and downTime
// becomes 150.
int32_t KeyHeldTime(int k) {
    if (k < 0 || k >= kKeyCount)
        return 0;
    int32_t result = g_keys.held[k];
    if (g_keys.down[k]) {
        result += Since(g_keys.downTime[k]);
        g_keys.downTime[k] = static_cast<int32_t>(FrameClock);
    }
    g_keys.held[k] = 0;
    return result;
}

int32_t IsKeyDown(int k, int virtualKey) {
    if (k < 0 || k >= kKeyCount)
        return 0;
    // The system key state catches presses and releases whose messages never arrived.
    const bool systemDown = (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
    if (g_keys.down[k]) {
        g_keys.held[k] += Since(g_keys.downTime[k]);
        if (systemDown) {
            g_keys.downTime[k] = static_cast<int32_t>(FrameClock);
        } else {  // the release was missed
            g_keys.down[k] = 0;
            g_keys.downTime[k] = 0;
        }
        const int32_t result = g_keys.held[k];
        g_keys.held[k] = 0;
        return result;
    }
    // A key released since the last call reports half its accumulated time; held 40 returns 20.
    if (g_keys.held[k] != 0) {
        const int32_t result = g_keys.held[k] / 2;
        g_keys.held[k] = 0;
        return result;
    }
    // A missed press starts timing now but this call still returns 0.
    if (systemDown) {  // the press was missed
        g_keys.down[k] = 1;
        g_keys.downTime[k] = static_cast<int32_t>(FrameClock);
        g_keys.lastKey = static_cast<uint8_t>(k);
    }
    return 0;
}

// One-shot: returns 1 once per latched press and clears the latch.
int TakeKeyPress(int k) {
    if (k < 0 || k >= kKeyCount || !g_keys.pressed[k])
        return 0;
    g_keys.pressed[k] = 0;
    return 1;
}

// Returns the last newly pressed key, or 0 if none since the previous call, and discards that
// key's accumulated hold time.
int ClearLastKey() {
    const int k = g_keys.lastKey;
    g_keys.lastKey = 0;
    g_keys.held[k] = 0;
    return k;
}

// Leaves the typed line, lastScanCode and handlerBusy untouched.
void ResetKeyStates() {
    std::memset(g_keys.released, 0, sizeof(g_keys.released));
    std::memset(g_keys.pressed, 0, sizeof(g_keys.pressed));
    std::memset(g_keys.down, 0, sizeof(g_keys.down));
    std::memset(g_keys.downTime, 0, sizeof(g_keys.downTime));
    std::memset(g_keys.held, 0, sizeof(g_keys.held));
    g_keys.lastKey = 0;
}

int GetKeyInputMode() { return g_typedLine.inputMode; }

// Key states are cleared so keys held across the switch do not carry over; entering mode 1 reopens
// the line for typing without erasing its text.
void SetKeyInputMode(int mode) {
    g_typedLine.inputMode = mode;
    ResetKeyStates();
    if (mode == 1)
        g_typedLine.complete = 0;
    g_typedLine.shift = 0;
}

void BeginTextEntry() {
    // Only down flags are cleared, so releases of keys held now are ignored by OnKeyEvent.
    std::memset(g_keys.down, 0, sizeof(g_keys.down));
    ++g_typedLine.nesting;
}

int EndTextEntry() {
    // An unbalanced end changes nothing and returns 0.
    if (g_typedLine.nesting == 0)
        return 0;
    --g_typedLine.nesting;
    return 1;
}

// ---- Mouse -----------------------------------------------------------------------------------------

void OnMouseMessage(int32_t buttons, int32_t time, POINT point, int kind) {
    // The look path: button kinds set axes 4 to 7 and the cursor's x sets axes 0 and 1; nothing
    // reaches click regions or gws.
    if (g_mouse.lookEnabled && g_mouse.cursorMode == 0) {
        switch (kind) {
            case 0: AxisDown(4, time); break;
            case 1: AxisUp(4, time); break;
            case 3: AxisDown(5, time); break;
            // Kind 4 also releases axis 6, which kind 5 presses.
            case 4:
                AxisUp(5, time);
                AxisUp(6, time);
                break;
            case 5: AxisDown(6, time); break;
            case 6: AxisDown(7, time); break;
            case 7: AxisUp(7, time); break;
            default: break;
        }
        g_mouse.x = point.x;
        g_mouse.y = point.y;
        StoreButtons(buttons);
        // Between x 310 and 330 both axes 0 and 1 are released, giving a dead zone around the
        // centre column 320.
        if (point.x < 310)
            AxisDown(0, time);
        else
            AxisUp(0, time);
        if (point.x > 330)
            AxisDown(1, time);
        else
            AxisUp(1, time);
        return;
    }
    // Outside look mode every message is hit-tested; kind -1 queues no 32x32 redraw at the cursor.
    HitTestClickRegions(point.x, point.y, kind);
    if (kind != -1)
        g_screen.QueueDirtyRect(point.x, point.y, 32, 32, 1);
    // In screen state 1 a buttons value of -1 is stored without informing gws.
    if (g_screenState == 1 && buttons == -1) {
        StoreButtons(buttons);
        return;
    }
    // gws receives the current cursor position clamped to the screen, not the message's point.
    POINT cursor{};
    GetCursorPos(&cursor);
    ClampToScreen(&cursor);
    gwsMouseMove(cursor.x, cursor.y, kind, buttons);
    StoreButtons(buttons);
}

int32_t ReadMouseAxis(int a) {
    if (a < 0 || a >= kMouseAxisCount)
        return 0;
    // Axes 0 and 1 recentre the cursor on each read, so the next move is measured from the centre
    // again.
    if (a <= 1)
        SetCursorPos(320, 240);
    int32_t result;
    if (g_mouseAxes.down[a]) {
        result = g_mouseAxes.held[a] + Since(g_mouseAxes.downTime[a]);
        g_mouseAxes.downTime[a] = static_cast<int32_t>(FrameClock);
    } else {
        // Same accounting as KeyHeldTime: a released axis reports half its stored time.
        result = g_mouseAxes.held[a] / 2;
    }
    g_mouseAxes.held[a] = 0;
    return result;
}

// Clears every axis record, while ClearMouseAxes below clears only the down flags and keeps
// pending holds.
void ClearMouseEvents() { std::memset(&g_mouseAxes, 0, sizeof(g_mouseAxes)); }

void ClearMouseAxes() { std::memset(g_mouseAxes.down, 0, sizeof(g_mouseAxes.down)); }

int IsLeftButtonDown() { return g_mouse.leftButton; }
int IsMiddleButtonDown() { return g_mouse.middleButton; }
void SetLookMode(int value) { g_mouse.lookMode = value; }

void SetMouseLookEnabled(int on) {
    // Values other than 0 and 1 leave the setting unchanged; enabling also drops current axis
    // downs.
    if (on == 1) {
        g_mouse.lookEnabled = 1;
        ClearMouseAxes();
    } else if (on == 0) {
        g_mouse.lookEnabled = 0;
    }
}

int GetMouseLookEnabled() { return g_mouse.lookEnabled; }
void SetMouseTurnScale(int scale) { g_mouse.turnScale = scale; }
int GetMouseTurnScale() { return g_mouse.turnScale; }

void SetCursorMode(int free) {
    // Mode changes only take effect while look is enabled.
    if (g_mouse.lookEnabled) {
        ClearMouseEvents();
        if (free) {
            g_mouse.cursorMode = 1;
            SetCursorPos(320, 240);
            ClipCursor(nullptr);
            HideSystemCursor();
            // Hiding fully and then showing once leaves the display counter at exactly 0.
            ShowCursor(TRUE);  // display count exactly 0: visible
            MouseYaw = -1;
        } else {
            g_mouse.cursorMode = 0;
            HideSystemCursor();
            SetCursorPos(320, 240);
            ClipCursor(nullptr);
        }
    }
    // Screen state -4 always releases the clip, whatever the look setting.
    if (g_screenState == -4)
        ClipCursor(nullptr);
}

void ToggleCursorMode() { SetCursorMode(g_mouse.cursorMode ? 0 : 1); }
int GetCursorMode() { return g_mouse.cursorMode; }

void HideMouseCursor() {
    if (g_mouse.cursorMode == 1)
        HideSystemCursor();
}

void ShowMouseCursor() {
    // Raises the display counter to at least 1.
    if (g_mouse.cursorMode == 1)
        while (ShowCursor(TRUE) < 1) {
        }
}

void SetCursorPosition(int x, int y) { SetCursorPos(x, y); }

void ClipCursorToWindow(int left, int top, int right, int bottom) {
    g_mouse.clipLeft = left;
    g_mouse.clipTop = top;
    g_mouse.clipRight = right;
    g_mouse.clipBottom = bottom;
    // The stored rectangle is kept for callers, but the cursor is clipped to a fixed 800x600 area
    // and centred on the given rectangle; left 0 and right 639 centre x at 319.
    const RECT screen{1, 1, 799, 599};
    ClipCursor(&screen);
    SetCursorPos((left + right) / 2, (top + bottom) / 2);
}

void ClampToScreen(POINT* point) {
    // Uses the same bounds as the clip rectangle in ClipCursorToWindow.
    point->x = std::clamp<LONG>(point->x, 1, 799);
    point->y = std::clamp<LONG>(point->y, 1, 599);
}

void InitMouseInput() {
    // Look must be enabled first, since SetCursorMode does nothing otherwise.
    g_mouse.lookEnabled = 1;
    SetCursorMode(1);
    g_mouse.turnScale = 1;
    g_mouse.lastClick = RegionEvent{};
    g_mouse.lastDoubleClick = RegionEvent{};
    g_mouse.clipLeft = 0;
    g_mouse.clipTop = 0;
    g_mouse.clipBottom = 479;
    g_mouse.clipRight = 639;
}

void ReleaseMouseInput() {
    // With look disabled, SetCursorMode only performs its screen-state check, so the clip is
    // released explicitly afterwards.
    g_mouse.lookEnabled = 0;
    SetCursorMode(1);
    ClipCursor(nullptr);
}

// ---- Click regions -----------------------------------------------------------------------------------

int AddClickRegion(int x, int y, int w, int h, int id, int group) {
    // Takes the first free slot and returns its index, or -1 when all slots are used; duplicate
    // regions are allowed.
    for (int i = 0; i < kClickRegionCount; ++i) {
        ClickRegion& r = g_mouse.regions[i];
        if (r.used)
            continue;
        r = ClickRegion{x, y, w, h, id, group, 1};
        return i;
    }
    return -1;
}

void ClearClickRegions(int group) {
    // Group 0 clears every region.
    for (ClickRegion& r : g_mouse.regions)
        if (group == 0 || r.group == group)
            r.used = 0;
}

void HitTestClickRegions(int x, int y, int kind) {
    // Every region is tested, so where regions overlap the last matching slot sets the event; only
    // kinds 0 (click) and 2 (double click) are recorded.
    for (const ClickRegion& r : g_mouse.regions) {
        if (!r.used || !Inside(r, x, y))
            continue;
        if (kind == 0)
            g_mouse.lastClick = RegionEvent{r.id, r.group, 0, x, y};
        else if (kind == 2)
            g_mouse.lastDoubleClick = RegionEvent{r.id, r.group, 2, x, y};
    }
}

int TakeRegionClick(RegionEvent* out) { return TakeEvent(g_mouse.lastClick, out); }
int TakeRegionDoubleClick(RegionEvent* out) { return TakeEvent(g_mouse.lastDoubleClick, out); }

// Returns the first used region in slot order under the current cursor position; a region with id
// 0 cannot be told apart from no region.
int ClickRegionAtCursor(int* groupOut) {
    POINT p{};
    GetCursorPos(&p);
    for (const ClickRegion& r : g_mouse.regions) {
        if (r.used && Inside(r, p.x, p.y)) {
            if (groupOut)
                *groupOut = r.group;
            return r.id;
        }
    }
    if (groupOut)
        *groupOut = 0;
    return 0;
}
