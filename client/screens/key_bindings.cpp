/*
 * Holds the table binding each action number to a key code, loads it from user.dat with
 * keyboard.dat as fallback, saves it to user.dat, and runs the configure-keyboard screen.
 * ConfigureKeyboard builds one KeyRow per shown action, each backed by a gws window whose callback
 * selects the row or binds mouse buttons. While a row is selected, the loop binds the next newly
 * pressed key taken through ClearLastKey, or the middle button; clicking the selected row again
 * binds the left button and event 10 binds the right button. SetKeyBinding keeps each code on at
 * most one action and marks the page for redraw, which DrawKeyboardPage performs by redrawing
 * every used row and button over the background.
 */
#include "client/screens/key_bindings.h"

#include <cstdio>
#include <cstring>

#include "client/core/config_file.h"
#include "client/core/screen_files.h"
#include "client/core/screen_state.h"
#include "client/core/sound.h"
#include "client/driver/message_pump.h"
#include "client/screens/fonts.h"
#include "client/screens/input.h"
#include "client/screens/screen_surface.h"

// Indexed by action number; code 0 means unset.
KeyBinding KeyBindingTable[kBindingCount];
KeyScreen g_keyScreen;

// Display names indexed by key code; an empty name is a code with no label.
const char KeyNames[kKeyCodeCount][10] = {
    "UNSET", "Escape", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "Back", "Tab",
    "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "Enter", "Ctrl",
    "A", "S", "D", "F", "G", "H", "J", "K", "L", "Colon", "Quote", "Tilde", "L-Shift", "BckSlash",
    "Z", "X", "C", "V", "B", "N", "M", "<", ">", "FwdSlash", "R-Shift", "PrtScreen", "Alt", "Space", "CAPS",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "NumLock", "Scroll",
    "Home", "Up", "PgUp", "Minus", "Left", "Center", "Right", "Plus", "End", "Down", "PgDown", "Insert", "Delete",
    "", "", "", "F11", "F12", "", "", "", "", "", "", "", "", "", "", "",
    "LeftBtn", "RightBtn", "MidBtn", "",
};

namespace {

constexpr int kFontKeys = 6;
// Click region id that CheckExitClick treats as leaving the screen.
constexpr int kRegionExit = 11;

}  // namespace

// IsBindableKey, and so SetKeyBinding, accept only codes whose entry is nonzero.
const uint8_t KeyBindable[kKeyCodeCount] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0,                          // 0-15
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,                          // 16-31
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,                          // 32-47
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1,                          // 48-63
    1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,                          // 64-79
    1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          // 80-95
    0, 0, 0, 0, 1, 1, 1, 0,                                                  // 96-103
};

const char* const ActionShortNames[21] = {
    "Forward", "Back", "Left", "Right", "Jump", "Crawl", "Slide", "Fast", "L-Slide", "R-Slide", "Fire",
    "Open", "Lk-Up", "Lk-Down", "Lk-Cent", "AimUp", "AimDown", "AimCent", "Mouse", "Fire2", "Forward2",
};

// The range check comes first so the table lookup stays in bounds.
bool IsBindableKey(int code) { return code >= 0 && code < kKeyCodeCount && KeyBindable[code]; }

void LoadKeyBindings() {
    for (int n = 0; n < kBindingCount; ++n) {
        char key[8];
        // Binding 5 is stored under the name "key05".
        std::snprintf(key, sizeof(key), "key%02d", n);
        int code = 0;
        // user.dat wins; keyboard.dat is read only when user.dat has no value, and a binding found
        // in neither stays unset.
        if (!GetConfigInt("user.dat", "keyboard", key, &code, 0, 0) &&
            !GetConfigInt("keyboard.dat", "keyboard", key, &code, 0, 0))
            code = 0;
        // A code no key has would index past the name and bindable tables.
        KeyBindingTable[n].code = code >= 0 && code < kKeyCodeCount ? code : 0;
    }
}

void SaveKeyBindings() {
    for (int n = 0; n < kBindingCount; ++n) {
        char key[8];
        std::snprintf(key, sizeof(key), "key%02d", n);
        // Every binding is written, including unset ones as 0.
        WriteConfigInt("user.dat", "keyboard", key, KeyBindingTable[n].code);
    }
}

void SetKeyBinding(int n, int code) {
    // An out-of-range action or a code that cannot be bound is ignored.
    if (n < 0 || n >= kBindingCount || !IsBindableKey(code))
        return;
    // Any action already holding the code, including n itself, is unset first, so a code belongs
    // to at most one action.
    for (int i = 0; i < kBindingCount; ++i) {
        if (KeyBindingTable[i].code != code)
            continue;
        KeyBindingTable[i].code = 0;
        g_keyScreen.rows[i].key = 0;
    }
    KeyBindingTable[n].code = code;
    g_keyScreen.rows[n].key = code;
    g_keyScreen.rows[n].selected = 0;
    // Clears the selection, so the ConfigureKeyboard loop stops binding until a row is selected
    // again.
    g_keyScreen.selectedRow = -1;
    g_keyScreen.pageRedraw = 1;
    PlayGameSound(0, 0, 0);
}

// ---- The screen ---------------------------------------------------------------------------------------

void ClearKeyScreen() {
    // Destroys each row and button window; keys, labels and positions stay until rebuilt.
    for (KeyRow& row : g_keyScreen.rows) {
        row.window.reset();
        row.used = 0;
        row.selected = 0;
    }
    for (KeyScreenButton& button : g_keyScreen.buttons) {
        button.window.reset();
        button.used = 0;
        button.clicked = 0;
    }
}

// The row slot is the action number, so each action has at most one row and out-of-range actions
// are ignored; the label is truncated to fit.
void AddKeyRow(int action, int left, int top, int right, int bottom, const char* label, int key, int second) {
    if (action < 0 || action >= kBindingCount)
        return;
    KeyRow& row = g_keyScreen.rows[action];
    row.used = 1;
    row.reserved = 0;
    row.left = left;
    row.top = top;
    row.right = right;
    row.bottom = bottom;
    row.reservedWord = 0;
    row.selected = 0;
    row.key = key;
    row.second = second;
    std::snprintf(row.label, sizeof(row.label), "%s", label);
    // The action number is the window's flags, as the screen always had it: rows 33 and 39 carry
    // 0x20 and so can be dragged.
    row.window = std::make_unique<gwsSpriteWindow>(0, left, top, right - left, bottom - top, action,
                                                   [action](int event) { KeyRowCallback(action, event); });
}

void AddKeyScreenButton(int index, int left, int top, int right, int bottom, const char* label, int id) {
    KeyScreenButton& button = g_keyScreen.buttons[index];
    button.used = 1;
    button.reserved = 0;
    button.left = left;
    button.top = top;
    button.right = right;
    button.bottom = bottom;
    button.reservedWord = 0;
    button.clicked = 0;
    button.id = id;
    std::snprintf(button.label, sizeof(button.label), "%s", label);
    // The callback captures the slot index; events 1 and 2 count as a click.
    button.window = std::make_unique<gwsSpriteWindow>(0, left, top, right - left, bottom - top, 0, [index](int event) {
        if (event == 1 || event == 2)
            ClickKeyScreenButton(index);
    });
}

// Events 1 and 2 select the row; event 10 binds the right button to the selected row.
void KeyRowCallback(int n, int event) {
    if (event == 1 || event == 2)
        SelectKeyRow(n);
    else if (event == 10)
        BindRightButton(n);
}

namespace {
void DeselectAll() {
    for (KeyRow& row : g_keyScreen.rows)
        row.selected = 0;
}
void AfterRowChange() {
    g_keyScreen.pageRedraw = 1;
    ResetKeyStates();  // the click's own key state is forgotten
    PlayGameSound(0, 0, 0);
}
}  // namespace

void SelectKeyRow(int n) {
    // Clicking the row that is already selected binds the left button to it; clicking another row
    // moves the selection.
    if (g_keyScreen.rows[n].selected) {
        SetKeyBinding(g_keyScreen.selectedRow, kCodeLeftButton);
        DeselectAll();
    } else {
        DeselectAll();
        g_keyScreen.rows[n].selected = 1;
        g_keyScreen.selectedRow = n;
    }
    AfterRowChange();
}

void BindRightButton(int n) {
    // Only the selected row accepts the right button.
    if (!g_keyScreen.rows[n].selected)
        return;
    SetKeyBinding(g_keyScreen.selectedRow, kCodeRightButton);
    DeselectAll();
    AfterRowChange();
}

void ClickKeyScreenButton(int k) {
    // Only one button is marked clicked at a time; the mark stays until TakeKeyScreenButton takes
    // it.
    for (KeyScreenButton& button : g_keyScreen.buttons)
        button.clicked = 0;
    g_keyScreen.buttons[k].clicked = 1;
    g_keyScreen.pageRedraw = 1;
    ResetKeyStates();
    PlayGameSound(0, 0, 0);
}

int TakeKeyScreenButton(int id) {
    // Scans the first five slots and returns the matching slot index after clearing its mark, or
    // -1 when none matches.
    for (int k = 0; k < 5; ++k) {
        KeyScreenButton& button = g_keyScreen.buttons[k];
        if (button.used && button.clicked && button.id == id) {
            button.clicked = 0;
            return k;
        }
    }
    return -1;
}

void CheckExitClick(PlayerControl* control) {
    RegionEvent click;
    // TakeRegionClick consumes the pending click whatever its region, so clicks on other regions
    // are dropped here.
    if (TakeRegionClick(&click) == kRegionExit && click.kind == 0) {
        control->leave = 1;
        PlayGameSound(0, 0, 0);
    }
}

void DrawKeyboardPage() {
    uint16_t* bb = g_screen.backBuffer;
    DrawText(240, 50, 0, "CONFIGURE KEYBOARD", 1, bb, kFontKeys, 2);
    g_screen.QueueDirtyRect(230, 40, 260, 35, 1);
    for (const KeyRow& row : g_keyScreen.rows) {
        if (!row.used)
            continue;
        // Each row restores a 250x18 strip from the background, then draws the label and, 140
        // pixels to the right, the key name.
        g_screen.CopyFromBackground(row.left - 2, row.top, 250, 18);
        // Variant 3 for the selected row, 0 for a bound key, 1 for an unset one.
        const int variant = row.selected ? 3 : row.key ? 0 : 1;
        // Codes outside the name table are shown as the first name.
        const int key = row.key >= 0 && row.key < kKeyCodeCount ? row.key : 0;
        DrawText(row.left, row.top, variant, row.label, 1, bb, kFontKeys, 2);
        DrawText(row.left + 140, row.top, variant, KeyNames[key], 1, bb, kFontKeys, 2);
        g_screen.QueueDirtyRect(row.left - 2, row.top, 250, 18, 1);
    }
    for (const KeyScreenButton& button : g_keyScreen.buttons) {
        if (!button.used)
            continue;
        const int w = button.right - button.left, h = button.bottom - button.top;
        g_screen.CopyFromBackground(button.left - 2, button.top - 2, w + 4, h + 4);
        if (button.clicked)
            g_screen.DrawSunkenFrame(button.left, button.top, w, h, 2);
        else
            g_screen.DrawBevelFrame(button.left, button.top, w, h, 2);
        // Centres the label: width 45 and text width 25 place it at left + 10.
        DrawText(button.left + (w - TextWidth(button.label, kFontKeys)) / 2, button.top + 2, 0, button.label, 1, bb,
                 kFontKeys, 2);
        g_screen.QueueDirtyRect(button.left - 2, button.top - 2, w + 4, h + 4, 1);
    }
    g_keyScreen.pageRedraw = 0;
}

int ConfigureKeyboard() {
    // Screen state 6 marks this screen for the input code that checks g_screenState.
    g_screenState = 6;
    ClearKeyScreen();
    g_keyScreen.pageRedraw = 1;
    g_keyScreen.selectedRow = -1;

    struct RowPlace {
        int action, top;
        const char* label;
    };
    const RowPlace places[] = {
        {0, 85, "Move Forward"}, {20, 102, "Move Forward"}, {1, 119, "Move Backward"}, {33, 136, "Move Backward"},
        {2, 153, "Turn Left"},   {3, 170, "Turn Right"},    {4, 187, "Jump/Up"},        {5, 204, "Crawl/Down"},
        {6, 221, "Strafe"},      {39, 238, "Mouselook"},    {7, 255, "Fast"},           {8, 272, "Strafe Left"},
        {9, 289, "Strafe Right"}, {10, 314, "Cast"},        {19, 331, "Cast"},          {11, 348, "Action"},
        {12, 373, "Look Up"},    {13, 390, "Look Down"},    {14, 407, "Look Center"},   {18, 432, "Mouse Toggle"},
    };
    for (const RowPlace& p : places) {
        // The Mouselook row is 30 pixels narrower than the others; every row is 15 pixels high.
        const int right = p.action == 39 ? 320 : 350;
        AddKeyRow(p.action, 150, p.top, right, p.top + 15, p.label, KeyBindingTable[p.action].code,
                  KeyBindingTable[p.action].second);
    }
    // Slot 0 is the Exit button with id 1, which ends the loop through TakeKeyScreenButton.
    AddKeyScreenButton(0, 75, 420, 120, 440, "Exit", 1);

    g_screen.LoadScreenPicture(g_screenFiles.keyboardBack);
    g_screen.SnapshotBackBuffer();
    g_screen.ZoomTransition(0, 500);
    g_screen.QueueDirtyRect(0, 0, g_screen.width, g_screen.height, 1);
    g_screen.PresentScreen();
    ShowMouseCursor();
    ResetKeyStates();

    PlayerControl control{};
    while (!control.leave && !ScreenEndRequested()) {
        // FrameClock advances by ten ticks for each value returned by the message pump.
        FrameClock = PumpMessages() * 10;
        ReadMenuKeys(4, &control);
        CheckExitClick(&control);
        POINT cursor{};
        GetCursorPos(&cursor);
        // Kind -1 lets gws track hover without queueing a redraw.
        gwsMouseMove(cursor.x, cursor.y, -1, 0);
        if (g_keyScreen.pageRedraw)
            DrawKeyboardPage();
        if (g_keyScreen.selectedRow >= 0) {
            const int key = ClearLastKey();
            // 0 means no new key and 1 is the Escape code, so neither binds.
            if (key != 0 && key != 1)
                SetKeyBinding(g_keyScreen.selectedRow, key);
            // Checked again because a key binding above clears the selection.
            if (g_keyScreen.selectedRow >= 0 && IsMiddleButtonDown())
                SetKeyBinding(g_keyScreen.selectedRow, kCodeMiddleButton);
        }
        if (TakeKeyScreenButton(1) >= 0)
            break;
        g_screen.PresentScreen();
    }

    // Every way out of the loop reaches here, so regions are cleared and the bindings are saved.
    ClearClickRegions(0);
    HideMouseCursor();
    g_screen.FreeSnapshot();
    ClearKeyScreen();
    SaveKeyBindings();
    return 0;
}
