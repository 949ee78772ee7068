// Global settings, the screen text set and the net definitions read
// from ruko.cfg.
#pragma once
#include <cstdint>

enum MachineType : int16_t { PC98 = 0, FM = 1, DOSV = 2, OTHER = 3 };

struct GlobalSettings {
  MachineType MACHINE;
  int16_t LINE;
  char EDITOR[80];
  char OP1[80];
  char OP2[80];
  char RES[4];
  char Q_MARK[10][4];
  char SIGMARK[8];  // stored with the line feed that ended its line
};
extern GlobalSettings settings;

// The console variant to use: a value outside the four kinds (a record
// written by hand in a test) counts as OTHER.
inline MachineType machine_kind() {
  switch (settings.MACHINE) {
    case PC98: return PC98;
    case FM: return FM;
    case DOSV: return DOSV;
    default: return OTHER;
  }
}

// The screen text set: PC-98 forms, or the forms for other machines
// once MACHINE selects another kind (same byte lengths).
extern char frame_top[65];
extern char frame_middle[65];
extern char frame_bottom[65];
extern char rule_1[78];
extern char rule_2[60];
extern char rule_mark[3];

// One net block.  The fields lie back to back; the record is 1360 bytes.
struct NetDefinition {
  char NETNAME[22];
  char log_directory[64];
  char LOGFILE[80];
  char LOGHEAD[6];
  char UPFILE[80];
  char CUTFILE[80];
  char MEMBER[80];
  char USERID[10];
  int16_t CHILD_Y;
  char CHILD_P[128];
  char MAILSEC[40];
  char RESHEAD[128];
  char MOVHEAD[128];
  char SIGNAME[512];
};
static_assert(sizeof(NetDefinition) == 1360, "net record size");

constexpr int MAX_NETS = 22;

// Fills a zeroed record with the defaults of a new net block.
void set_net_defaults(NetDefinition* net);
// Reads ruko.cfg; ends the program when it cannot be opened.
void read_configuration(const char* path);
// Resets settings, the text set and the net list to the start-up state
// (for tests).
void reset_configuration();
// Fills the screen text set with the PC-98 forms (true) or the forms for
// the other machines (false).
void use_text_set(bool pc98);
// Copies value into a zero-filled field of `size` bytes, cutting it at
// size - 1 bytes without splitting a double-byte character.
void store_field(char* field, int size, const char* value, int length);
