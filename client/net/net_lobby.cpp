/*
 * Builds and sends the lobby's requests to the service (character slots, name checks, squad
 * membership, lobby tables and arenas) and handles the matching incoming packets by updating
 * shared tables such as PlayerTable, LobbyTableList, ArenaTable and FireteamList. Text fields of
 * the current character are held in SwapOddNibbles form, so they go through Plain before being
 * sent. Names go out in compare form: lowercased, with spaces and underscores dropped. A name
 * check is QueryName followed by WaitForNameReply, which keeps reading packets until both answers
 * arrive or the wait ends. ResetNetLobby clears the fireteam and pending-invite globals.
 */
#include "client/net/net_lobby.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "client/arena/local_player.h"
#include "client/arena/world_object.h"
#include "client/core/game_clock.h"
#include "client/core/game_values.h"
#include "client/core/numeric.h"
#include "client/core/screen_state.h"
#include "client/net/client_tables.h"
#include "client/net/net_bodies.h"
#include "client/net/net_catalogue.h"
#include "client/net/net_dispatch.h"
#include "client/net/net_handshake.h"
#include "client/net/net_rings.h"
#include "client/net/net_spells.h"
#include "client/present/present_services.h"
#include "client/screens/character_file.h"
#include "client/screens/character_state.h"
#include "client/screens/chat_buffer.h"
#include "client/screens/fonts.h"
#include "client/screens/notice_lines.h"
#include "client/screens/screen_surface.h"
#include "common/text.h"
#include "platform/win/platform.h"
#include "platform/win/win.h"

// The fireteam number we belong to (0 for none); EnterFireteam and OnFireteamStatus set it and
// ResetNetLobby clears it.
int32_t LocalFireteam = 0;
// Slot of LocalFireteam in FireteamList, taken as the table lookup returned it.
int32_t LocalFireteamIndex = 0;
// Filled by OnInviteGuild after SwapOddNibbles, so it holds the same form as g_currentCharacter's
// text fields; snprintf keeps at most 31 characters here and 7 in the abbrev.
char PendingInviteSquad[32] = {};
char PendingInviteAbbrev[8] = {};

namespace {

// Our id is the low 16 bits of game value 118, so it compares directly with the 16-bit ids carried
// in packets.
int OwnId() { return GetGameValue(118) & 0xFFFF; }
// Most senders check this first and drop the request unless the link state is exactly 2.
bool Connected() { return g_linkState == 2; }

// The account the service keeps our characters under.
void CharacterAccount(char out[21]) {
    // Privileged logins with an assumed name use that name; all others use the account after
    // SwapOddNibblesCopy. Either way at most 20 characters plus the terminator fill the 21-byte
    // buffer.
    if (g_login.privilegeLevel != 0 && g_login.assumedName[0] != '\0')
        std::snprintf(out, 21, "%.20s", g_login.assumedName);
    else
        std::snprintf(out, 21, "%.20s", SwapOddNibblesCopy(g_login.account));
}

// Plain copy of a nibble-swapped text field.
void Plain(const char* held, size_t size, char* out) {
    // out must hold size+1 bytes. Zeroing first keeps a terminator even when the held field uses
    // all size bytes, because strnlen stops at size.
    std::memset(out, 0, size + 1);
    std::memcpy(out, held, strnlen(held, size));
    SwapOddNibbles(out);
}

// The name and account are copied with snprintf, so over-long input is cut to the body's fields.
// The encoder's returned length becomes the packet length.
void SendNameMessage(int code, const char* compareForm, const char* account) {
    NameQueryBody q{};
    std::snprintf(q.name, sizeof q.name, "%s", compareForm);
    std::snprintf(q.account, sizeof q.account, "%s", account);
    uint8_t body[64] = {};
    const size_t n = EncodeNameQuery(q, body);
    SendPacket(body, code, static_cast<int>(n), 0, kDestinationService);
}

// Computes the compare form once and sends it under both codes; a secondCode of 0 sends only the
// first.
void SendNamePair(int firstCode, int secondCode, const char* name, const char* account) {
    char form[30];
    NameCompareForm(name, form, sizeof form);
    SendNameMessage(firstCode, form, account);
    if (secondCode)
        SendNameMessage(secondCode, form, account);
}

// Sends a fixed 44-byte body with our id, the target id, and the plain squad name and abbrev of
// the current character. Invites address the target as the destination; join and leave pass 0.
void SendGuild(int code, int to, int destination) {
    GuildBody g{};
    g.from = static_cast<uint16_t>(OwnId());
    g.to = static_cast<uint16_t>(to);
    char squad[33], abbrev[9];
    Plain(g_currentCharacter.squad, sizeof g_currentCharacter.squad, squad);
    Plain(g_currentCharacter.abbrev, sizeof g_currentCharacter.abbrev, abbrev);
    CopyText(g.squad, squad);
    CopyText(g.abbrev, abbrev);
    uint8_t body[44] = {};
    EncodeGuild(g, body);
    SendPacket(body, code, 44, 0, destination);
}

// Members are a bitmap: id 10 tests byte 1 with mask 4 (bit 2). Id 0, negative ids and ids past
// the list read as absent.
bool HasMember(const uint8_t* list, int id) {
    return id > 0 && id < kMemberListSize * 8 && (list[id >> 3] & (1u << (id & 7))) != 0;
}

// Eleven words that never reach the console as typed.
constexpr const char* kFilteredWords[11] = {"bastard", "bollocks", "crap",  "damn",    "dickhead", "git",
                                            "prick",   "shite",    "slag",  "tosser",  "wanker"};

}  // namespace

// ---- Characters ------------------------------------------------------------------------------

void RequestCharacter(int slot) {
    // Out-of-range slots and a down link send nothing and leave the slot state unchanged.
    if (!Connected() || slot < 0 || slot >= kCharacterSlots)
        return;
    CharacterHeadBody h{};
    CharacterAccount(h.account);
    h.slot = static_cast<uint8_t>(slot);
    // 1 marks the slot as awaiting an answer; StoreReceivedCharacter later sets it to 2 or back to
    // 0.
    SlotRequestState[slot] = 1;
    uint8_t copy[kServiceCopySize];
    ReadServiceCopy(slot, copy);
    copy[4] = 0;  // the name's first byte: no character until the answer
    // XorBuffer is applied to the edited copy before it replaces ServiceCopies[slot].
    XorBuffer(copy, kServiceCopySize);
    std::memcpy(ServiceCopies[slot], copy, kServiceCopySize);
    NetDebug(44, "Send F_REQUEST_CHARACTER: account=%s which=%d", h.account, slot);
    uint8_t body[24] = {};
    const size_t n = EncodeRequestCharacter(h, body);
    SendPacket(body, F_REQUEST_CHARACTER, static_cast<int>(n), 0, kDestinationService);
    // Killing before setting restarts the 5-second retry timer from now on every request.
    KillTimer(platform::MainWindow(), kCharacterRetryTimer);
    SetTimer(platform::MainWindow(), kCharacterRetryTimer, 5000, nullptr);
}

void SendCharacter(int slot) {
    if (!Connected() || slot < 0 || slot >= kCharacterSlots)
        return;
    CharacterBody c{};
    CharacterAccount(c.account);
    c.slot = static_cast<uint8_t>(slot);
    uint8_t copy[kServiceCopySize];
    ReadServiceCopy(slot, copy);
    // The record leaves out the first 4 bytes of the stored copy and starts at the name byte.
    std::memcpy(c.record, copy + 4, kServiceCopySize - 4);
    NetDebug(44, "Send F_SEND_CHARACTER: account=%s which=%d", c.account, slot);
    uint8_t body[kCharacterBodySize] = {};
    EncodeCharacter(c, body);
    SendPacket(body, F_SEND_CHARACTER, kCharacterBodySize, 0, kDestinationService);
    SetTimer(platform::MainWindow(), kCharacterSendTimer, 5000, nullptr);
}

void StoreReceivedCharacter(int slot, const uint8_t* record, int size) {
    if (slot < 0 || slot >= kCharacterSlots)
        return;
    // An empty answer (no bytes, or a zero first byte) stores nothing and returns the slot to 0,
    // so it can be requested again.
    const bool stored = size > 0 && record[0] != 0;
    if (stored)
        StoreServiceCopy(slot, record, size);
    SlotRequestState[slot] = stored ? 2 : 0;
}

// ---- Names -----------------------------------------------------------------------------------

void NameCompareForm(const char* name, char* out, int size) {
    // Output is capped at size-1 characters, and out[n] always gets a terminator. Example:
    // "Dark_Lord X" becomes "darklordx".
    int n = 0;
    for (const char* p = name; *p && n < size - 1; ++p) {
        if (*p == ' ' || *p == '_')
            continue;
        out[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    out[n] = '\0';
}

void QueryName() {
    if (!Connected())
        return;
    char account[21], name[13];
    CharacterAccount(account);
    Plain(g_currentCharacter.name, sizeof g_currentCharacter.name, name);
    char form[30];
    NameCompareForm(name, form, sizeof form);
    NetDebug(44, "Send F_QUERY_NAME: account=%s name=%s", account, form);
    // Both answers are cleared before sending, so WaitForNameReply only counts replies to this
    // query.
    NameCheckResults.queryAnswer = 0;
    NameCheckResults.checkAnswer = 0;
    SendNameMessage(F_QUERY_NAME, form, account);
    SendNameMessage(F_CHECK_NAME, form, account);
}

void QueryNameAndAbbrev(const char* name, const char* abbrev) {
    if (!Connected())
        return;
    char form[30];
    NameCompareForm(name, form, sizeof form);
    // The squad name and abbrev are kept in compare form, and bits is cleared before the four
    // messages go out. They carry the markers "*name" and "*abbrev" in place of the account.
    std::snprintf(NameCheckResults.pendingSquad, sizeof NameCheckResults.pendingSquad, "%s", form);
    // Passing pendingAbbrev's size caps the form so it fits when CopyText copies it over.
    NameCompareForm(abbrev, form, sizeof NameCheckResults.pendingAbbrev);
    CopyText(NameCheckResults.pendingAbbrev, form);
    NameCheckResults.bits = 0;
    SendNamePair(F_QUERY_NAME, F_CHECK_NAME, name, "*name");
    SendNamePair(F_QUERY_NAME, F_CHECK_NAME, abbrev, "*abbrev");
}

// Returns 3 if the wait ends before both answers have arrived. Otherwise it returns 1 if the query
// answer is 2, 2 if the check answer is 2, and 0 for anything else. BlockRead runs the incoming
// handlers that set the answers.
int WaitForNameReply() {
    WaitOverFlag = 0;
    SetTimer(platform::MainWindow(), kWaitTimer, 8000, nullptr);
    while (!WaitOverFlag) {
        if (NameCheckResults.queryAnswer && NameCheckResults.checkAnswer)
            break;
        BlockRead();
    }
    if (WaitOverFlag && !(NameCheckResults.queryAnswer && NameCheckResults.checkAnswer))
        return 3;
    KillTimer(platform::MainWindow(), kWaitTimer);
    // The query answer is tested first, so two answers of 2 give 1.
    if (NameCheckResults.queryAnswer == 2)
        return 1;
    if (NameCheckResults.checkAnswer == 2)
        return 2;
    return 0;
}

void AddName() {
    if (!Connected())
        return;
    char account[21], name[13], form[30];
    CharacterAccount(account);
    Plain(g_currentCharacter.name, sizeof g_currentCharacter.name, name);
    NameCompareForm(name, form, sizeof form);
    NetDebug(44, "Send F_ADD_NAME: account=%s name=%s", account, form);
    SendNameMessage(F_ADD_NAME, form, account);
}

void AddNameAndAbbrev(const char* name, const char* abbrev) {
    if (!Connected())
        return;
    // Each of these sends only F_ADD_NAME, because a second code of 0 suppresses the second
    // message.
    SendNamePair(F_ADD_NAME, 0, name, "*name");
    SendNamePair(F_ADD_NAME, 0, abbrev, "*abbrev");
}

// The player argument is unused; name must be plain text, because only its compare form is sent.
void DeleteName(LocalPlayer*, const char* name) {
    if (!Connected())
        return;
    char account[21], form[30];
    CharacterAccount(account);
    NameCompareForm(name, form, sizeof form);
    NetDebug(44, "Send F_DELETE_NAME: account=%s name=%s", account, form);
    SendNameMessage(F_DELETE_NAME, form, account);
}

// ---- Squads ----------------------------------------------------------------------------------

void SendInviteGuild(int target) {
    if (!Connected())
        return;
    NetDebug(44, "Sending F_INVITE_GUILD: to=%d", target);
    SendGuild(F_INVITE_GUILD, target, target);
}

void SendJoinGuild() {
    if (!Connected())
        return;
    NetDebug(44, "Sending F_JOIN_GUILD: to=%d", 0);
    SendGuild(F_JOIN_GUILD, 0, 0);
}

void SendLeaveGuild() {
    if (!Connected())
        return;
    NetDebug(44, "Sending F_LEAVE_GUILD: to=%d", 0);
    SendGuild(F_LEAVE_GUILD, 0, 0);
}

void OnInviteGuild(const uint8_t* body, int length) {
    GuildBody g;
    if (!DecodeGuild(body, static_cast<size_t>(length), &g))
        return;
    NetDebug(44, "F_INVITE_GUILD -> from=%d to=%d abb=%s nam=%s", g.from, g.to, g.abbrev, g.squad);
    // Invites for other players are logged and dropped. The stored copy is then put through
    // SwapOddNibbles, while the notices print the decoded text.
    if (g.to != OwnId())
        return;
    std::snprintf(PendingInviteSquad, sizeof PendingInviteSquad, "%s", g.squad);
    std::snprintf(PendingInviteAbbrev, sizeof PendingInviteAbbrev, "%s", g.abbrev);
    SwapOddNibbles(PendingInviteSquad);
    SwapOddNibbles(PendingInviteAbbrev);
    NetSay(44, "You are invited to join the %s (%s) Squad.", g.squad, g.abbrev);
    NetSay(44, "Click on the SQUADS button and SHOW the %s Squad.", g.squad);
}

void OnJoinGuild(const uint8_t* body, int length) {
    GuildBody g;
    if (!DecodeGuild(body, static_cast<size_t>(length), &g))
        return;
    // The sender's squad is recorded whoever the join was addressed to; an unknown sender leaves
    // the table unchanged.
    SetPlayerSquad(g.from, g.abbrev, g.squad);
    NetDebug(44, "F_JOIN_GUILD -> from=%d to=%d abb=%s nam=%s", g.from, g.to, g.abbrev, g.squad);
}

void OnLeaveGuild(const uint8_t* body, int length) {
    GuildBody g;
    if (!DecodeGuild(body, static_cast<size_t>(length), &g))
        return;
    const int i = FindPlayerIndex(g.from);
    // Index 0 counts as not found here, as with the other table lookups in this file.
    if (i > 0) {
        PlayerTable[i].squad[0] = '\0';
        PlayerTable[i].abbrev[0] = '\0';
        char own[33];
        Plain(g_currentCharacter.squad, sizeof g_currentCharacter.squad, own);
        // The notice appears only when we have a squad and the leaver's squad name matches ours
        // exactly.
        if (own[0] && std::strcmp(own, g.squad) == 0)
            NetSay(44, "%s leaves your squad.", PlayerTable[i].name);
    }
    NetDebug(44, "F_LEAVE_GUILD -> from=%d to=%d abb=%s nam=%s", g.from, g.to, g.abbrev, g.squad);
}

void OnGuildInfo(const uint8_t* body, int length) {
    // At most 64 entries are kept; count reports how many the decoder filled.
    GuildInfoEntry entries[64];
    int count = 0;
    // A walk that runs past the frame keeps only the whole entries before it.
    DecodeGuildInfo(body, static_cast<size_t>(length), entries, 64, &count);
    NetDebug(44, "F_GUILD_INFO -> num=%d", length > 0 ? body[0] : 0);
    for (int k = 0; k < count; ++k)
        NetDebug(44, "Received Guild #%d: %s %s", k, entries[k].name, entries[k].abbrev);
}

// Returns the player's table index, or 0 when the id is unknown.
int SetPlayerSquad(int id, const char* abbrev, const char* name) {
    const int i = FindPlayerIndex(id);
    if (i <= 0)
        return 0;
    CopyText(PlayerTable[i].abbrev, abbrev);
    CopyText(PlayerTable[i].squad, name);
    return i;
}

// ---- Lobby -----------------------------------------------------------------------------------

void SendValidatePlayerList(int tableIndex, const uint8_t* list) {
    if (!Connected() || tableIndex < 0 || tableIndex >= kLobbyTableSize)
        return;
    ValidateListBody v{};
    // The packet names the table by its id, not by its index in LobbyTableList.
    v.table = static_cast<uint8_t>(LobbyTableList[tableIndex].id);
    std::memcpy(v.members, list, kMemberListBytes);
    uint8_t body[68] = {};
    EncodeValidateList(v, body);
    SendPacket(body, F_VALIDATE_PLAYER_LIST, 68, 0, 0);
}

void OnValidatePlayerList(const uint8_t* body, int length) {
    ValidateListBody v;
    if (!DecodeValidateList(body, static_cast<size_t>(length), &v))
        return;
    NetDebug(44, "Received F_VALIDATE_PLAYER_LIST: which=%d", v.table);
    const int i = FindTableIndex(v.table);
    if (i <= 0) {
        NetDebug(44, "Received validation list for invalid table (#%d)", v.table);
        return;
    }
    LobbyTableEntry& t = LobbyTableList[i];
    // The notice fires only when we go from unlisted to listed, so a repeated list does not
    // announce us again.
    const bool before = HasMember(t.members, OwnId());
    std::memcpy(t.members, v.members, kMemberListSize);
    if (!before && HasMember(t.members, OwnId())) {
        char line[128];
        FormatText(line, sizeof line, "You have been invited to %s (#%d) by %s.", t.name, v.table, t.founder);
        PrintMessage(MSG_SYSTEM, line, 0, 2);
    }
}

void SendNewArena(int which, int level, int type, int table) {
    if (!Connected())
        return;
    NetDebug(44, "F_NEW_ARENA -> which=%d lev=%d type=%d tab=%d", which, level, type, table);
    // Each argument is cut to its low byte.
    const uint8_t body[4] = {static_cast<uint8_t>(which), static_cast<uint8_t>(level), static_cast<uint8_t>(type),
                             static_cast<uint8_t>(table)};
    SendPacket(body, F_NEW_ARENA, 4, 0, 0);
}

void SendNewTable(int type) {
    if (!Connected())
        return;
    NetDebug(44, "F_NEW_TABLE -> type=%d", type);
    const uint8_t body[2] = {static_cast<uint8_t>(type), 0};
    SendPacket(body, F_NEW_TABLE, 2, 0, 0);
}

void SendSelectArena(int id) {
    const uint8_t b = static_cast<uint8_t>(id);
    if (Connected())
        SendPacket(&b, F_SELECT_ARENA, 1, 0, 0);
}

void SendSelectTable(int id) {
    const uint8_t b = static_cast<uint8_t>(id);
    if (Connected())
        SendPacket(&b, F_SELECT_TABLE, 1, 0, 0);
}

void OnWorldState(const uint8_t* body, int length, int arenaIndex) {
    // Slot 0 and slots outside the arena table are ignored.
    if (arenaIndex <= 0 || arenaIndex >= kArenaTableSize)
        return;
    StoreWorldState(arenaIndex, body, static_cast<size_t>(length));
    ArenaEntry& a = ArenaTable[arenaIndex];
    if (!a.initialised) {
        NetDebug(44, "Arena %s Initialized. ID=%d Slot=%d Type=%d", a.name, a.id, arenaIndex, a.arena_type);
        a.initialised = 1;
    }
    // entry_time is the game clock divided by 10000, refreshed on every world-state packet.
    a.entry_time = ReadGameClock() / 10000;
    RequestPageRedraw();
    SetPanelRedrawFlag(18, 1);
}

void EnterFireteam(const FireteamEnterBody& f) {
    const int i = UpdateFireteamTable(f.number, f.flag, f.mission, f.value, f.name, f.secondName);
    if (i > 0) {
        FireteamEntry& e = FireteamList[i];
        e.leader = f.leader;
        // tail starts with four big-endian 16-bit ids, followed by one 16-byte record per member
        // at offset 8+16k: in_use, three values, value, and 8 extra bytes. Member 2's id is in
        // tail[4..5] and its record starts at tail+40.
        for (int k = 0; k < 4; ++k) {
            FireteamMember& m = e.members[k];
            m.id = static_cast<uint16_t>(f.tail[2 * k] << 8 | f.tail[2 * k + 1]);
            const uint8_t* r = f.tail + 8 + 16 * k;
            m.in_use = r[0];
            std::memcpy(m.values, r + 1, 3);
            m.value = r[4];
            std::memcpy(m.extra, r + 5, 8);
        }
    }
    // The leader check runs even when the table update gave no slot, and LocalFireteamIndex takes
    // i as returned.
    if (f.leader == OwnId()) {
        NetSay(44, "You become the FTL of fireteam #%d", f.number);
        LocalFireteam = f.number;
        LocalFireteamIndex = i;
    }
    NetDebug(44, "Fireteam %s (#%d ID=%d Mis=%d) has just been started.", f.name, f.number, f.number, f.mission);
}

void OnFireteamStatus(const uint8_t* body, int length) {
    FireteamStatusBody s;
    if (!DecodeFireteamStatus(body, static_cast<size_t>(length), &s))
        return;
    const int i = FindFireteamIndex(s.number);
    if (i <= 0)
        return;
    FireteamEntry& e = FireteamList[i];
    bool member = false;
    for (int k = 0; k < 4; ++k) {
        FireteamMember& m = e.members[k];
        CopyText(m.name, s.names[k]);
        m.id = s.members[k];
        m.status_byte = s.memberBytes[k];
        // Zero ids never match, so empty member slots cannot look like us.
        if (s.members[k] != 0 && s.members[k] == OwnId()) {
            member = true;
            if (LocalFireteam != s.number) {
                NetSay(44, "You join fireteam #%d", s.number);
                LocalFireteam = s.number;
                LocalFireteamIndex = i;
            }
        }
    }
    // We leave only if this was our fireteam and we are no longer listed in it.
    if (!member && LocalFireteam == s.number) {
        NetSay(44, "You leave fireteam #%d", s.number);
        LocalFireteam = 0;
        LocalFireteamIndex = 0;
    }
    if (member) {
        const int from = e.status, to = s.status;
        if (from == 0 && to == 1 && g_screenState == 2)
            RequestNextScreen(11);
        else if (from == 1 && to == 2 && g_screenState == 11)
            RequestNextScreen(1);
        else if (from == 1 && to == 0 && g_screenState == 11)
            RequestNextScreen(2);
    }
    e.status = s.status;
    NetDebug(44, "Fireteam %s (slot=%d, id=%d, stat=%d) status update.", e.name, i, s.number, s.status);
}

void OnFireteamMemberInfo(const uint8_t* body, int length) {
    FireteamMemberInfoBody m;
    if (!Connected() || !DecodeFireteamMemberInfo(body, static_cast<size_t>(length), &m))
        return;
    NetDebug(44, "F_FIRETEAM_MEMBER_INFO: fid=%d pid=%d", m.fireteam, m.id);
    const int i = FindFireteamIndex(m.fireteam);
    // Info for unknown or inactive (status 0) fireteams is dropped.
    if (i <= 0 || FireteamList[i].status == 0)
        return;
    for (FireteamMember& r : FireteamList[i].members) {
        // Only the first matching member not already in use is filled; later info for that member
        // is ignored while in_use stays set.
        if (r.id != m.id || r.in_use)
            continue;
        r.in_use = 1;
        r.values[0] = m.value5;
        r.values[1] = m.value6;
        r.values[2] = m.value3;
        std::memcpy(r.extra, m.extra, 8);
        return;
    }
}

void OnFireteamMemberValue(const uint8_t* body, int length) {
    // The body needs three bytes: the fireteam number, the member index and the value.
    if (length < 3)
        return;
    const int i = FindFireteamIndex(body[0]);
    // The member index comes from the wire: only the four records take it.
    if (i <= 0 || body[1] > 3)
        return;
    FireteamList[i].members[body[1]].value = body[2];
}

void OnSendAccount(const uint8_t* body, int length) {
    SendAccountBody a;
    if (!DecodeSendAccount(body, static_cast<size_t>(length), &a))
        return;
    NetDebug(44, "Rcv F_SEND_ACCOUNT: which=%d name=%s", a.id, a.name);
    char address[20];
    std::snprintf(address, sizeof address, "%d.%d.%d.%d", a.address[0], a.address[1], a.address[2], a.address[3]);
    NetSay(222, "Account Information for [%s] (id=%d)", a.name, a.id);
    NetSay(222, "Account=[%s] IP=[%s]", a.account, address);
}

void OnRenamePlayer(int, int target, const char* name) {
    NetDebug(44, "F_RENAME_PLAYER for target=%d name=%s", target, name);
    // Order matters. The old name is made plain and deleted before the field is overwritten, and
    // AddName reads the new held name, so it must run after the update and save. The new name is
    // cut to 11 characters.
    if (target == OwnId()) {
        NetSay(44, "You were renamed to %s.", name);
        char old[13];
        Plain(g_currentCharacter.name, sizeof g_currentCharacter.name, old);
        DeleteName(g_localPlayer, old);
        std::memset(g_currentCharacter.name, 0, sizeof g_currentCharacter.name);
        std::snprintf(g_currentCharacter.name, sizeof g_currentCharacter.name, "%.11s", name);
        SwapOddNibbles(g_currentCharacter.name);
        SaveCurrentCharacter();
        AddName();
        return;
    }
    const int i = FindPlayerIndex(target);
    if (i <= 0)
        return;
    // Other players' names are cut to 19 characters. Their name tag is redrawn in their team
    // colour only if a figure with a label exists.
    std::snprintf(PlayerTable[i].name, sizeof PlayerTable[i].name, "%.19s", name);
    const int figure = KnownPlayerFigure(target);
    if (figure && WorldObjectTable[figure].name_label) {
        const int team = PlayerTable[i].team;
        SetNameTag(WorldObjectTable[figure].name_label, PlayerTable[i].name,
                   TeamColorIndex(team), 0);
    }
}

// ---- Chat ------------------------------------------------------------------------------------

void FilterChatWords(char* text) {
    for (const char* word : kFilteredWords) {
        const size_t n = std::strlen(word);
        // Matching ignores case, and a hit is starred only as a whole word: in "Git gitty" the
        // first "Git" becomes "***", but "gitty" is left alone. p[n] is in bounds because n
        // characters matched.
        for (char* p = text; *p; ++p) {
            if (strncasecmp(p, word, n) != 0)
                continue;
            const bool startsWord = p == text || !std::isalpha(static_cast<unsigned char>(p[-1]));
            const bool endsWord = !std::isalpha(static_cast<unsigned char>(p[n]));
            if (startsWord && endsWord)
                std::memset(p, '*', n);
        }
    }
}

void ShowChatText(int source, const char* text, int channel, int team) {
    const int i = FindPlayerIndex(source);
    const int ownTeam = GetGameValue(4);
    // Channel 1 shows only same-team text while game value 114 is 3. Channel 2 drops other-team
    // text when game value 3 is 0. Channel 3 uses colour 0 with mode 8. Everything else uses
    // colour 5 for players with flag bit 1.
    switch (channel) {
        case 1:
            if (team == ownTeam && GetGameValue(114) == 3)
                PrintMessage(source, text, 1, 2);
            return;
        case 2:
            if (GetGameValue(3) == 0 && team != ownTeam)
                return;
            PrintMessage(source, text, TeamColorIndex(team), 2);
            return;
        case 3:
            PrintMessage(source, text, 0, 8);
            return;
        default:
            PrintMessage(source, text, i > 0 && (PlayerTable[i].flags & 1) ? 5 : 0, 0);
            return;
    }
}

void ClearChatInputLine() {
    constexpr int kChatEntryPanel = 6;
    // On screen 1 the input area (256x16 at 180,580) is filled. Elsewhere a 500x20 strip is
    // restored from the background and queued as dirty. Panel 6 is flagged for redraw either way.
    if (g_screenState == 1) {
        g_screen.FillRect16(180, 580, 256, 16, 0);
    } else {
        g_screen.CopyFromBackground(200, 580, 500, 20);
        g_screen.QueueDirtyRect(200, 580, 500, 20, 1);
    }
    SetPanelRedrawFlag(kChatEntryPanel, 1);
}

void ResetNetLobby() {
    // Only the fireteam and invite globals are cleared; the shared tables are left as they are.
    LocalFireteam = 0;
    LocalFireteamIndex = 0;
    std::memset(PendingInviteSquad, 0, sizeof PendingInviteSquad);
    std::memset(PendingInviteAbbrev, 0, sizeof PendingInviteAbbrev);
}
