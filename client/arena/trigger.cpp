/*
 * Loads the level's triggers from a config stream into a table indexed by trigger number, then
 * drives them. Each type's On and Off set its state, and most also play a sound and retexture the
 * thins tied to its number. Doors and elevators only start a motion in On and Off; UpdateDoors
 * advances that motion every frame and runs reset timers. ToggleTrigger is the switch request: it
 * honours enabled, shows the texts and starts a chain through next_trigger, which ChainTrigger
 * walks without texts. LoadTriggers must run before InitTriggers, which puts each trigger in its
 * initial state without sounds or motion.
 */
#include "client/arena/trigger.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "client/arena/ambient_sound.h"
#include "client/arena/grid_queries.h"
#include "client/arena/local_player.h"
#include "client/arena/monster_think.h"
#include "client/arena/player_view.h"
#include "client/arena/thin.h"
#include "client/arena/world_object.h"
#include "client/core/config_file.h"
#include "client/core/error_log.h"
#include "client/core/game_values.h"
#include "client/core/level_defs.h"
#include "client/core/sound.h"
#include "client/core/trig_tables.h"
#include "client/net/net_players.h"
#include "client/present/present_services.h"
#include "client/screens/chat_buffer.h"
#include "client/screens/notice_lines.h"
#include "client/screens/view_windows.h"
#include "common/random.h"

// Slot 0 is never filled, since loading starts at 1 and ValidNumber refuses 0; an empty slot reads
// as a missing trigger.
std::unique_ptr<Trigger> TriggerTable[kTriggerSlots];

namespace {

// 0 in next_trigger means no successor, so 0 is never a valid number.
bool ValidNumber(int n) {
    return n >= 1 && n < kTriggerSlots;
}

// When the key or section is missing, ReadConfigInt leaves defaultValue, so absent keys read as 0
// unless a default is given.
int ReadInt(FILE* stream, const char* section, const char* key, int defaultValue = 0) {
    int v = defaultValue;
    ReadConfigInt(stream, section, key, &v, defaultValue);
    return v;
}

int Degrees4096(int degrees) {
    // 90 degrees gives 1024 and 360 gives 4096; a negative value stays negative (-90 gives -1024).
    // The 64-bit product keeps large file values from overflowing before Clamp32.
    return Clamp32(static_cast<int64_t>(degrees) * 4096 / 360);
}

// A door's stop: the key's angle turned half round, within a turn.
int DoorAngle(int degrees) {
    // For example, 90 degrees gives 1024 + 2048 = 3072, and the mask keeps the sum within one
    // turn.
    return static_cast<int>((static_cast<int64_t>(Degrees4096(degrees)) + 2048) & kAngleMask);
}

int ClampWorld(int v) {
    return v < 0 ? 0 : v >= kWorldLimit ? kWorldLimit - 1 : v;
}

// A rectangle reaching past the grid is cut to its edge rather than skipped.
int ClampCell(int v) {
    return v < 0 ? 0 : v > kGridSide - 1 ? kGridSide - 1 : v;
}

// A trigger's switch without its texts or the enabled test; a moving one keeps its state.
void SwitchTo(Trigger& t, int on) {
    // A door or elevator in motion is not reversed by a chain; it finishes first.
    if (t.moving)
        return;
    if (!t.state && on)
        t.On();
    else if (t.state && !on)
        t.Off();
}

bool IsMover(const Trigger& t) {
    // Only these types have a motion whose end can fire a timing-1 chain in UpdateDoors.
    return t.type == TRIGGER_DOOR || t.type == TRIGGER_ELEVATOR;
}

void ShowText(int show, const char* text) {
    if (show && text[0])
        PushNoticeLine(text);
}

// An elevator's heights end in the 16-bit height planes: trigger.dat's values are held to them.
int PlaneHeight(int64_t h) {
    return static_cast<int>(std::clamp<int64_t>(h, INT16_MIN, INT16_MAX));
}

// The middle of an elevator's cell rectangle, in world units.
int MiddleOf(int from, int to) {
    // Cells are 64 units wide, so from 2 to 5 gives (2 + 5) * 64 / 2 = 224.
    return Clamp32((static_cast<int64_t>(from) + to) * 64 / 2);
}

// units holds the signed distance still to go. A positive value moves current up towards on_height
// and a negative one moves it down towards off_height, clamps at that height and ends the motion.
// Example: speed 500 and frame 200 give a step of 10; from 0 towards 25 the height goes 10, 20,
// then 30 is held to 25 and the elevator stops.
void UpdateElevator(ElevatorTrigger& e, int frame) {
    const int on = PlaneHeight(e.on_height), off = PlaneHeight(e.off_height);
    const int64_t step = static_cast<int64_t>(e.speed) * frame / 10000;
    int target = e.current;
    if (e.units > 0) {
        target = PlaneHeight(e.current + step);
        if (target > on) {
            target = on;
            e.units = 0;
            e.moving = 0;
            PrintDebug("Elevator Stopped On: Trigger=%d Height=%d", e.number, target);
        } else {
            e.units = on - target;
        }
    } else if (e.units < 0) {
        target = PlaneHeight(e.current - step);
        if (target < off) {
            target = off;
            e.units = 0;
            e.moving = 0;
            PrintDebug("Elevator Stopped Off: Trigger=%d Height=%d", e.number, target);
        } else {
            e.units = off - target;
        }
    }
    // An elevator switched while already at its target height has units 0 and stops here at once.
    if (e.units == 0)
        e.moving = 0;
    // MoveTriggerCells works from each cell's present plane values, so cells are rewritten only
    // when the height really changed.
    if (target != e.current) {
        MoveTriggerCells(e, target);
        e.current = target;
    }
}

void UpdateDoor(DoorTrigger& d, int frame) {
    if (d.angle_rate) {
        // Example: rate 512 and frame 100 give 100 * 512 / 10000 = 5 units this frame.
        int step = Clamp32(static_cast<int64_t>(frame) * d.angle_rate / 10000);
        // However slow the rate, a door turns at least one unit a frame.
        if (step == 0)
            step = d.angle_rate > 0 ? 1 : -1;
        // The mask wraps the angle into one turn, while angle_to_go keeps counting unwrapped.
        d.angle = static_cast<int>((static_cast<int64_t>(d.angle) + step) & kAngleMask);
        d.angle_to_go = Clamp32(static_cast<int64_t>(d.angle_to_go) - step);
        // Motion ends once the remaining distance crosses zero in the travel direction. Snapping
        // to the stop for the current state removes the last step's overshoot.
        if ((d.angle_rate > 0 && d.angle_to_go <= 0) || (d.angle_rate < 0 && d.angle_to_go >= 0)) {
            d.angle = d.state ? d.end_angle : d.start_angle;
            d.angle_to_go = 0;
            d.angle_rate = 0;
            d.moving = 0;
            PrintDebug("Door Stopped: Trigger=%d Angle=%d", d.number, d.angle);
        }
    } else if (d.slide_rate) {
        int step = Clamp32(static_cast<int64_t>(frame) * d.slide_rate / 10000);
        if (step == 0)
            step = d.slide_rate > 0 ? 1 : -1;
        d.slide_to_go = Clamp32(static_cast<int64_t>(d.slide_to_go) - step);
        d.position = Clamp32(static_cast<int64_t>(d.position) + step);
        if ((d.slide_rate > 0 && d.slide_to_go <= 0) || (d.slide_rate < 0 && d.slide_to_go >= 0)) {
            d.position = d.state ? d.open : d.closed;
            d.slide_to_go = 0;
            d.slide_rate = 0;
            d.moving = 0;
            PrintDebug("Door Stopped: Trigger=%d Pos=%d", d.number, d.position);
        }
    } else {
        // A door whose rates are both 0 just ends its motion and leaves its thin where it is.
        d.moving = 0;
        return;
    }
    // FindTriggerThin gives -1 when no moved thin carries this number, and MoveTriggerThin then
    // does nothing.
    MoveTriggerThin(d, FindTriggerThin(d.number));
}

}  // namespace

// ---- common behaviour ---------------------------------------------------------------------------

int Trigger::On() {
    // Types without an On of their own get the common switch with no debug line.
    return CommonOn(nullptr);
}

int Trigger::Off() {
    return CommonOff(nullptr);
}

int Trigger::CommonOn(const char* debugText) {
    // The reset countdown starts only when reset_timer is nonzero; UpdateDoors later counts it
    // down and calls Off. The sound has no position.
    state = 1;
    moving = 0;
    if (reset_timer)
        countdown = reset_timer;
    if (on_sound)
        PlayGameSound(on_sound, 0, 0);
    SetTriggerThinsState(number, texture_on);
    if (debugText)
        PrintDebug("%s", debugText);
    return 0;
}

int Trigger::CommonOff(const char* debugText) {
    state = 0;
    moving = 0;
    // Clearing the countdown keeps an Off from being followed by a timer expiry.
    countdown = 0;
    if (off_sound)
        PlayGameSound(off_sound, 0, 0);
    SetTriggerThinsState(number, texture_off);
    if (debugText)
        PrintDebug("%s", debugText);
    return 0;
}

// Types with no keys of their own read nothing more from their section.
void Trigger::LoadKeys(FILE*, const char*) {}

// ---- elevators ----------------------------------------------------------------------------------

void ElevatorTrigger::LoadKeys(FILE* s, const char* section) {
    // Heights are height-plane values; x1..x2 and y1..y2 are an inclusive cell rectangle.
    elevator = ReadInt(s, section, "elevator");
    off_height = ReadInt(s, section, "off_height");
    on_height = ReadInt(s, section, "on_height");
    x1 = ReadInt(s, section, "x1");
    y1 = ReadInt(s, section, "y1");
    x2 = ReadInt(s, section, "x2");
    y2 = ReadInt(s, section, "y2");
    speed = ReadInt(s, section, "speed");
    // An elevator moves the floor unless its section sets move_floor to 0.
    move_floor = ReadInt(s, section, "move_floor", 1);
    move_ceiling = ReadInt(s, section, "move_ceiling");
    move_rooftop = ReadInt(s, section, "move_rooftop");
}

int ElevatorTrigger::On() {
    speed_in_use = speed;
    state = 1;
    moving = 1;
    // The target goes through PlaneHeight first, so units is the distance to a height the planes
    // can actually hold.
    units = Clamp32(static_cast<int64_t>(PlaneHeight(on_height)) - current);
    if (reset_timer)
        countdown = reset_timer;
    PlaySoundAt(MiddleOf(x1, x2), MiddleOf(y1, y2), on_sound, 640);
    SetTriggerThinsState(number, texture_on);
    PrintDebug("Elevator On: Speed=%d Units=%d Cur=%d Max=%d", speed_in_use, units, current, on_height);
    return 0;
}

int ElevatorTrigger::Off() {
    // Negating in 64 bits and clamping avoids the overflow of negating the most negative int.
    speed_in_use = Clamp32(-static_cast<int64_t>(speed));
    state = 0;
    moving = 1;
    units = Clamp32(static_cast<int64_t>(PlaneHeight(off_height)) - current);
    countdown = 0;
    PlaySoundAt(MiddleOf(x1, x2), MiddleOf(y1, y2), off_sound, 640);
    SetTriggerThinsState(number, texture_off);
    PrintDebug("Elevator Off: Speed=%d Units=%d Cur=%d Max=%d", speed_in_use, units, current, off_height);
    return 0;
}

void MoveTriggerCells(ElevatorTrigger& e, int height) {
    // An inverted rectangle moves nothing.
    if (e.x1 > e.x2 || e.y1 > e.y2)
        return;
    const int h = PlaneHeight(height);
    for (int cx = ClampCell(e.x1); cx <= ClampCell(e.x2); ++cx) {
        for (int cy = ClampCell(e.y1); cy <= ClampCell(e.y2); ++cy) {
            int i = CellIndex(cx, cy);
            int16_t* floor = &g_level.plane[kPlaneFloor][i];
            int16_t* split = &g_level.plane[kPlaneStoreySplit][i];
            int d;
            // The floor is the reference plane, or the storey split when only rooftops move. With
            // neither flag set, the cell is left untouched, wall base included.
            if (e.move_floor)
                d = h - *floor;
            else if (e.move_rooftop)
                d = h - *split;
            else
                continue;
            // Planes moved with the floor stop at the ends of their 16-bit range.
            int16_t& wallBase = g_level.plane[kPlaneWallBase][i];
            // Example: floor 100 and new height 140 give d = 40, so a wall base of 50 becomes 90,
            // and a ceiling of 300 becomes 340 when move_ceiling is set.
            wallBase = Clamp16(wallBase + d);
            if (e.move_ceiling)
                g_level.plane[kPlaneCeiling][i] = Clamp16(g_level.plane[kPlaneCeiling][i] + d);
            if (e.move_floor) {
                if (e.move_rooftop)
                    *split = Clamp16(*split + d);
                // This runs before the floor is overwritten, because LiftOnCell compares the
                // viewer's feet with the old floor height.
                LiftOnCell(cx, cy, h);
                *floor = static_cast<int16_t>(h);
            } else {
                *split = static_cast<int16_t>(h);
            }
        }
    }
}

void LiftOnCell(int cx, int cy, int h) {
    if (!CellInGrid(cx, cy))
        return;
    // The viewer is carried only when standing exactly on the old floor of this cell (z minus eye
    // height equal to it); a viewer in the air is left alone.
    if (g_playerView && g_localPlayer && (g_playerView->x >> 6) == cx && (g_playerView->y >> 6) == cy &&
        g_playerView->z - g_localPlayer->eye_height == g_level.plane[kPlaneFloor][CellIndex(cx, cy)])
        g_playerView->z = h + g_localPlayer->eye_height;
    // Moving, player and body objects in the cell take the new height whatever their present z.
    for (int s = 1; s < WorldObjectHighWater; ++s) {
        WorldObject& o = WorldObjectTable[s];
        if (o.active != 1 || (o.type != OBJ_MOVING && o.type != OBJ_PLAYER && o.type != OBJ_BODY))
            continue;
        if ((o.x >> 6) == cx && (o.y >> 6) == cy) {
            o.z = static_cast<int16_t>(h);
            // pos_z keeps the height in its upper 16 bits; shifting through uint32 avoids shifting
            // a negative signed value.
            o.pos_z = static_cast<int32_t>(static_cast<uint32_t>(h) << 16);
        }
    }
}

// ---- doors --------------------------------------------------------------------------------------

void DoorTrigger::LoadKeys(FILE* s, const char* section) {
    lock_state = ReadInt(s, section, "lock_state");
    lock_level = ReadInt(s, section, "lock_level");
    lock_num = ReadInt(s, section, "lock_num");
    // Angles are stored as door stops in 4096 units, and the rate is converted the same way. The
    // door's angle starts at start_angle until InitTriggers sets it from initial_state.
    start_angle = DoorAngle(ReadInt(s, section, "start_angle"));
    end_angle = DoorAngle(ReadInt(s, section, "end_angle"));
    max_angle_rate = Degrees4096(ReadInt(s, section, "max_angle_rate"));
    slide_amount = ReadInt(s, section, "slide_amount");
    // slide_axis 0 swings the door; 1, 2 and 3 slide it along x, y or base height, as
    // MoveTriggerThin applies them.
    slide_axis = ReadInt(s, section, "slide_axis");
    max_rate = ReadInt(s, section, "max_rate");
    angle = start_angle;
}

namespace {

void StartDoor(DoorTrigger& d, int towards, int rate, int slideTarget, int slideRate) {
    // For a swing, the distance is given the sign of the rate by adding or subtracting a turn, so
    // the door always travels the way its rate turns. Example: angle 3072, target 1024 and a
    // positive rate give -2048 + 4096 = 2048.
    if (d.slide_axis == 0) {
        d.angle_rate = rate;
        int diff = Clamp32(static_cast<int64_t>(towards) - d.angle);
        if (rate > 0 && diff < 0)
            diff += 4096;
        else if (rate < 0 && diff > 0)
            diff -= 4096;
        d.angle_to_go = diff;
    } else {
        d.slide_rate = slideRate;
        // For a slide, the distance is target minus present position, in world or height units.
        d.slide_to_go = Clamp32(static_cast<int64_t>(slideTarget) - d.position);
    }
    d.moving = 1;
}

}  // namespace

int DoorTrigger::On() {
    StartDoor(*this, end_angle, max_angle_rate, open, max_rate);
    state = 1;
    if (reset_timer)
        countdown = reset_timer;
    SetTriggerThinsState(number, texture_on);
    int thin = FindTriggerThin(number);
    // The sound plays at the first end of the door's moved thin, and only when such a thin exists.
    if (thin > 0 && on_sound)
        PlaySoundAt(ThinTable[thin].x1, ThinTable[thin].y1, on_sound, 640);
    return 0;
}

int DoorTrigger::Off() {
    // trigger.dat's rates may be the most negative int, which has no positive.
    StartDoor(*this, start_angle, Clamp32(-static_cast<int64_t>(max_angle_rate)), closed, Clamp32(-static_cast<int64_t>(max_rate)));
    state = 0;
    countdown = 0;
    SetTriggerThinsState(number, texture_off);
    int thin = FindTriggerThin(number);
    if (thin > 0 && off_sound)
        PlaySoundAt(ThinTable[thin].x1, ThinTable[thin].y1, off_sound, 640);
    return 0;
}

void MoveTriggerThin(DoorTrigger& d, int slot) {
    // Slot 0 and out-of-range slots are ignored, including the -1 from FindTriggerThin.
    if (slot <= 0 || slot >= kThinSlots)
        return;
    Thin& t = ThinTable[slot];
    switch (d.slide_axis) {
    case 0: t.angle = d.angle; break;
    case 1: t.x1 = ClampWorld(d.position); break;
    case 2: t.y1 = ClampWorld(d.position); break;
    case 3: t.base_z = Clamp16(d.position); break;  // as the level's thins hold it
    default: break;
    }
    // The far end is set from the first end, the length and the angle. The >> 16 takes the sine
    // and cosine tables' scale back out, and ClampWorld keeps both ends inside the world.
    const int a = t.angle & kAngleMask;
    t.x2 = ClampWorld(t.x1 - static_cast<int>((static_cast<int64_t>(t.length) * SineTable[a]) >> 16));
    t.y2 = ClampWorld(t.y1 + static_cast<int>((static_cast<int64_t>(t.length) * CosineTable[a]) >> 16));
    SetThinGeometry(t);
    // The box sides follow the door: across it by its depth, on the side its swing step names.
    const int across = (a + t.swing_step) & kAngleMask;
    const int ox = static_cast<int>((-static_cast<int64_t>(t.thickness) * CosineTable[across]) >> 16);
    const int oy = static_cast<int>((static_cast<int64_t>(t.thickness) * SineTable[across]) >> 16);
    const int ax = ClampWorld(t.x1 + ox), ay = ClampWorld(t.y1 + oy);
    const int bx = ClampWorld(t.x2 + ox), by = ClampWorld(t.y2 + oy);
    // Side 0 joins the first ends, side 1 the far ends, and side 2 is the offset edge running
    // parallel to the door.
    const int ends[3][4] = {{t.x1, t.y1, ax, ay}, {t.x2, t.y2, bx, by}, {ax, ay, bx, by}};
    // A negative swing step swaps the corner order passed to the model, so the box faces the side
    // it was built on.
    const bool reversed = t.swing_step < 0;
    auto setCorners = [reversed](Thin& m) {
        if (!m.model)
            return;
        if (reversed)
            SetThinModelCorners(m.model, m.x2, m.y2, m.base_z, m.x1, m.y1, m.base_z + m.height);
        else
            SetThinModelCorners(m.model, m.x1, m.y1, m.base_z, m.x2, m.y2, m.base_z + m.height);
    };
    setCorners(t);
    int side = 0;
    for (int id : t.group) {
        // Zero ids, ids with no slot, the door's own slot and any fourth or later id are skipped.
        int m = id ? FindThinSlot(id) : -1;
        if (m <= 0 || m == slot || side >= 3)
            continue;
        Thin& s = ThinTable[m];
        s.x1 = ends[side][0];
        s.y1 = ends[side][1];
        s.x2 = ends[side][2];
        s.y2 = ends[side][3];
        // The sides share the door's base height, so a door sliding on axis 3 carries its box with
        // it.
        s.base_z = t.base_z;
        SetThinGeometry(s);
        setCorners(s);
        ++side;
    }
}

// ---- the other classes --------------------------------------------------------------------------

void EnableTrigger::LoadKeys(FILE* s, const char* section) {
    // which names the trigger to enable; an invalid number makes On enable nothing.
    which = ReadInt(s, section, "which");
}

int EnableTrigger::On() {
    CommonOn("Enable Trigger On");
    // Enabling is one-way here; the inherited Off does not disable the target again.
    if (Trigger* t = GetTrigger(which))
        t->enabled = 1;
    return 0;
}

void TeleporterTrigger::LoadKeys(FILE* s, const char* section) {
    // A positive random picks a destination slot at random; otherwise a nonzero team takes the
    // slot from game value 4, and neither gives slot 0.
    random = ReadInt(s, section, "random");
    team = ReadInt(s, section, "team");
    // Keys x0..y4 take three characters plus the terminator.
    char key[4];
    for (int k = 0; k < 5; ++k) {
        std::snprintf(key, sizeof key, "x%d", k);
        x[k] = ReadInt(s, section, key);
        std::snprintf(key, sizeof key, "y%d", k);
        y[k] = ReadInt(s, section, key);
    }
    source_spell_effect = ReadInt(s, section, "source_spell_effect");
    target_spell_effect = ReadInt(s, section, "target_spell_effect");
}

int TeleporterTrigger::On() {
    PrintDebug("Teleporter Trigger: Random=%d Team=%d", random, team);
    // The teleporter never stays on, so each later toggle fires it again; no countdown starts and
    // no thins are retextured.
    state = 0;
    moving = 0;
    int d = random > 0 ? GameRand() % random : team ? GetGameValue(4) : 0;
    // An index outside the five slots, or a destination cell off the grid, teleports nothing.
    if (d < 0 || d > 4)
        return 0;
    if (!CellInGrid(x[d], y[d]))
        return 0;
    // The destination is a random point inside the chosen cell, 64 units per cell.
    int px = x[d] * 64 + GameRand() % 64;
    int py = y[d] * 64 + GameRand() % 64;
    PrintDebug("Teleport Dest: which=%d x=%d y=%d", d, px, py);
    // A point on the zero x or y line is refused.
    if (px == 0 || py == 0)
        return 0;
    if (on_sound)
        PlayGameSound(on_sound, 0, 0);
    if (g_playerView) {
        g_playerView->x = px;
        g_playerView->y = py;
        g_playerView->pos_x = px << 16;
        g_playerView->pos_y = py << 16;
        g_playerView->z = GetStandHeight(px, py, -1000);
    }
    // The player state is sent even when there is no view to move.
    SendPlayerState(g_localPlayer, 0, 1);
    return 0;
}

void CloneTrigger::LoadKeys(FILE* s, const char* section) {
    which_clone = ReadInt(s, section, "which_clone");
    x = ReadInt(s, section, "x");
    y = ReadInt(s, section, "y");
}

int CloneTrigger::On() {
    CommonOn(nullptr);
    PrintDebug("Create Clone Trigger On: #=%d x=%d y=%d", which_clone, x, y);
    // A negative result from SpawnClone opens no window.
    if (SpawnClone(which_clone) < 0)
        return 0;
    // The clone gets the first view window not open; with all seven open it gets none.
    for (int n = 0; n < kViewCount; ++n) {
        if (g_views[n].active)
            continue;
        OpenViewWindow(n);
        // A framed window looks out of the clone; view 0 stays the player's own.
        if (n > 0) {
            g_views[n].mode = 5;
            g_views[n].object = CloneObject(which_clone);
        }
        break;
    }
    return 0;
}

void DeleteObjectTrigger::LoadKeys(FILE* s, const char* section) {
    which_object = ReadInt(s, section, "which_object");
    radius = ReadInt(s, section, "radius");
    x = ReadInt(s, section, "x");
    y = ReadInt(s, section, "y");
}

int DeleteObjectTrigger::On() {
    CommonOn(nullptr);
    PrintDebug("Delete Object Trigger On: #=%d r=%d", which_object, radius);
    for (int s = 1; s < WorldObjectHighWater; ++s) {
        const WorldObject& o = WorldObjectTable[s];
        // Only active static objects of the given kind are deleted.
        if (o.active != 1 || o.type != OBJ_STATIC || o.kind != which_object)
            continue;
        // The area is a square, not a circle, with exclusive edges. Example: x 10 and radius 2
        // take world x strictly between 512 and 768. The 64-bit radius keeps (x ± r) * 64 from
        // overflowing.
        const int64_t r = radius;
        if (o.x > (x - r) * 64 && o.x < (x + r) * 64 && o.y > (y - r) * 64 && o.y < (y + r) * 64)
            DestroyObject(s);
    }
    return 0;
}

void ScoreTrigger::LoadKeys(FILE* s, const char* section) {
    which_score = ReadInt(s, section, "which_score");
    // The text is capped at score_text's size and is empty when the key is missing.
    ReadConfigString(s, section, "score_text", score_text, sizeof score_text, "");
}

int EndGameTrigger::On() {
    CommonOn("EndGame Trigger On");
    // The flag is set after the common switch, so sound and textures come first.
    g_matchEndFlag = 1;
    return 0;
}

// ---- the table ----------------------------------------------------------------------------------

Trigger* GetTrigger(int n) {
    return ValidNumber(n) ? TriggerTable[n].get() : nullptr;
}

std::unique_ptr<Trigger> MakeTrigger(const char* typeWord) {
    // The type is chosen from the first three letters of the word, ignoring case. Elevator, Enable
    // and EndGame part at their second and third letters: "ena" gives enable, "end" gives endgame,
    // and any other 'e' word gives elevator. Likewise "de" gives delete and any other 'd' gives
    // door. An empty or unmatched word gives nullptr.
    char w[4] = {};
    for (int i = 0; i < 3 && typeWord[i]; ++i)
        w[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(typeWord[i])));
    std::unique_ptr<Trigger> t;
    int type = 0;
    switch (w[0]) {
    case 'c': t = std::make_unique<CloneTrigger>(); type = TRIGGER_CLONE; break;
    case 'd':
        if (w[1] == 'e') {
            t = std::make_unique<DeleteObjectTrigger>();
            type = TRIGGER_DELETE;
        } else {
            t = std::make_unique<DoorTrigger>();
            type = TRIGGER_DOOR;
        }
        break;
    case 'e':
        if (w[1] == 'n' && w[2] == 'd') {
            t = std::make_unique<EndGameTrigger>();
            type = TRIGGER_ENDGAME;
        } else if (w[1] == 'n') {
            t = std::make_unique<EnableTrigger>();
            type = TRIGGER_ENABLE;
        } else {
            t = std::make_unique<ElevatorTrigger>();
            type = TRIGGER_ELEVATOR;
        }
        break;
    case 'n': t = std::make_unique<NullTrigger>(); type = TRIGGER_NULL; break;
    case 's': t = std::make_unique<ScoreTrigger>(); type = TRIGGER_SCORE; break;
    case 't': t = std::make_unique<TeleporterTrigger>(); type = TRIGGER_TELEPORTER; break;
    default: return nullptr;
    }
    // The type field set here is what InitTriggers and UpdateDoors test before their static_casts,
    // so it must match the class made.
    t->type = type;
    return t;
}

void FreeTriggers() {
    // Afterwards GetTrigger returns nullptr for every number.
    for (auto& t : TriggerTable)
        t.reset();
}

void World::LoadTriggers(FILE* stream) {
    // The old table is freed first, so a load that stops early keeps the triggers read so far and
    // leaves the later numbers empty.
    FreeTriggers();
    int count = 0;
    if (!ReadConfigInt(stream, "triggerdefs", "numtriggers", &count, 0)) {
        LogMessage(LOG_ERROR, "Error loading '[triggerdefs], numtriggers'.\n");
        return;
    }
    LogMessage(LOG_INFO, "Loading %d triggers...\n", count);
    // The count is capped at the table's last slot; a negative count loads nothing.
    count = std::min(count, kTriggerSlots - 1);
    for (int n = 1; n <= count; ++n) {
        char section[24], type[256];
        // Sections are trigger01, trigger02 and so on; from 100 the number takes three digits.
        std::snprintf(section, sizeof section, "trigger%02d", n);
        // A missing type or an unknown type stops the whole load at this trigger.
        if (!ReadConfigString(stream, section, "type", type, sizeof type, "")) {
            LogMessage(LOG_ERROR, "World::LoadTriggers - Error Loading 'type' from section '%s'\n", section);
            return;
        }
        std::unique_ptr<Trigger> t = MakeTrigger(type);
        if (!t) {
            LogMessage(LOG_ERROR, "LoadTrigger unknown type: '%s' from section '%s'.\n", type, section);
            return;
        }
        t->number = n;
        t->texture_off = ReadInt(stream, section, "texture_off");
        t->texture_on = ReadInt(stream, section, "texture_on");
        t->reset_timer = ReadInt(stream, section, "reset_timer");
        t->enabled = ReadInt(stream, section, "enabled");
        t->initial_state = ReadInt(stream, section, "initial_state");
        t->next_trigger = ReadInt(stream, section, "next_trigger");
        t->next_trigger_timing = ReadInt(stream, section, "next_trigger_timing");
        t->on_sound = ReadInt(stream, section, "on_sound");
        t->off_sound = ReadInt(stream, section, "off_sound");
        t->disabled_sound = ReadInt(stream, section, "disabled_sound");
        t->skill_required = ReadInt(stream, section, "skill_required");
        t->skill_level_required = ReadInt(stream, section, "skill_level_required");
        t->latching = ReadInt(stream, section, "latching");
        t->activating_trigger = ReadInt(stream, section, "activating_trigger");
        ReadConfigString(stream, section, "on_text", t->on_text, sizeof t->on_text, "");
        ReadConfigString(stream, section, "off_text", t->off_text, sizeof t->off_text, "");
        ReadConfigString(stream, section, "disabled_text", t->disabled_text, sizeof t->disabled_text, "");
        // The common keys are read before the type's own keys from the same section.
        t->LoadKeys(stream, section);
        TriggerTable[n] = std::move(t);
    }
}

// Returns 0 when the trigger is missing or still moving, so the request is dropped; otherwise
// returns 1, even when disabled. Only a real change of state switches it and shows a text, but a
// timing-0 chain runs either way, passing the requested on rather than the resulting state.
int ToggleTrigger(int n, int on, int show) {
    PrintDebug("Trigger Toggled: Which=%d State=%d", n, on);
    Trigger* t = GetTrigger(n);
    if (!t || t->moving)
        return 0;
    if (!t->enabled) {
        ShowText(show, t->disabled_text);
        PrintDebug("Trigger Disabled!");
        return 1;
    }
    if (!t->state && on) {
        t->On();
        ShowText(show, t->on_text);
    } else if (t->state && !on) {
        t->Off();
        ShowText(show, t->off_text);
    }
    if (t->enabled && t->next_trigger && t->next_trigger_timing == 0)
        ChainTrigger(t->next_trigger, on, n);
    return 1;
}

void ChainTrigger(int n, int on, int from) {
    // visited lives for one chain; marking the starting trigger keeps a chain that leads back to
    // it from switching it again.
    bool visited[kTriggerSlots] = {};
    if (ValidNumber(from))
        visited[from] = true;
    while (true) {
        PrintDebug("Trigger Chained: Which=%d State=%d", n, on);
        Trigger* t = GetTrigger(n);
        // Each trigger switches once per chain, so a ring of triggers ends where it began.
        if (!t || visited[n] || (t->latching && t->moving))
            return;
        visited[n] = true;
        SwitchTo(*t, on);
        int next = t->next_trigger;
        // A trigger whose own timing is not 0 is switched, but its successors wait; a mover with
        // timing 1 chains later from UpdateDoors. Example: for 3 → 5 → 3 started from 3, only 5
        // switches.
        if (next == 0 || next == from || t->next_trigger_timing != 0)
            return;
        from = n;
        n = next;
    }
}

void InitTriggers() {
    // Triggers are put in their initial state without sounds, texts or motion. Types not named
    // below only get their state set.
    for (int n = 1; n < kTriggerSlots; ++n) {
        Trigger* t = GetTrigger(n);
        if (!t)
            continue;
        const int texture = t->initial_state == 1 ? t->texture_on : t->texture_off;
        if (t->type == TRIGGER_NULL || t->type == TRIGGER_CLONE) {
            SetTriggerThinsState(n, texture);
        } else if (t->type == TRIGGER_ELEVATOR) {
            auto* e = static_cast<ElevatorTrigger*>(t);
            // The elevator's cells are moved straight to the starting height, and current records
            // it, so later motions start from there.
            const int h = PlaneHeight(t->initial_state ? e->on_height : e->off_height);
            MoveTriggerCells(*e, h);
            e->current = h;
            SetTriggerThinsState(n, texture);
        } else if (t->type == TRIGGER_DOOR) {
            auto* d = static_cast<DoorTrigger*>(t);
            int thin = FindTriggerThin(n);
            if (d->slide_axis == 0) {
                d->angle = t->initial_state ? d->end_angle : d->start_angle;
                if (thin > 0)
                    ThinTable[thin].swing_step = ThinTable[thin].angle < 0 ? 1024 : -1024;
            } else if (thin > 0) {
                d->angle = d->start_angle;
                Thin& th = ThinTable[thin];
                th.angle = d->start_angle;
                // closed is taken from the thin's loaded coordinate on the slide axis. That holds
                // only before the thin has moved, so this runs once per load.
                d->closed = d->slide_axis == 1 ? th.x1 : d->slide_axis == 2 ? th.y1 : th.base_z;
                d->open = Clamp32(static_cast<int64_t>(d->closed) + d->slide_amount);
                d->position = t->initial_state ? d->open : d->closed;
            }
            MoveTriggerThin(*d, thin);
        }
        // Any nonzero initial_state counts as on for the state.
        t->state = t->initial_state != 0;
    }
}

// Runs once per frame with the frame's time step, which is also used to scale door and elevator
// steps.
void UpdateDoors(int frame) {
    for (int n = 1; n < kTriggerSlots; ++n) {
        Trigger* t = GetTrigger(n);
        if (!t)
            continue;
        // Online, the service runs the reset timers.
        if (g_linkState == 1 && t->countdown > 0) {
            // Example: a reset_timer of 500 and frame steps of 100 take 10 off each call, so the
            // trigger turns off after 50 frames. Off runs even when the trigger is moving.
            t->countdown -= frame / 10;
            if (t->countdown <= 0) {
                t->countdown = 0;
                PrintDebug("Trigger Reset Timer Expired -> Num=%d\n", n);
                t->Off();
            }
        }
        // The motion flag is sampled before the update, so the end of a motion can be seen in the
        // frame it happens.
        const bool wasMoving = t->moving != 0;
        if (t->type == TRIGGER_ELEVATOR && t->moving)
            UpdateElevator(*static_cast<ElevatorTrigger*>(t), frame);
        else if (t->type == TRIGGER_DOOR && t->moving)
            UpdateDoor(*static_cast<DoorTrigger*>(t), frame);
        // A timing-1 chain runs once, in the frame its motion ends.
        if (IsMover(*t) && wasMoving && !t->moving && t->next_trigger && t->next_trigger_timing == 1)
            ChainTrigger(t->next_trigger, t->state, n);
    }
}

void SetTriggerThinsState(int n, int texture) {
    for (int s = 1; s < ThinCount; ++s) {
        Thin& t = ThinTable[s];
        // Only active textured thins are retextured; moved door thins keep their texture.
        if (t.active == 1 && t.kind == THIN_TEXTURED && t.trigger == n)
            t.texture = texture;
    }
}

int FindTriggerThin(int n) {
    // The first active moved thin wins, and slot 0 is never searched.
    for (int s = 1; s < ThinCount; ++s)
        if (ThinTable[s].active == 1 && ThinTable[s].kind == THIN_MOVED && ThinTable[s].trigger == n)
            return s;
    return -1;
}
