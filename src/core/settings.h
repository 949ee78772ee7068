// The process-wide values every layer reads: the global settings and
// the screen text set chosen by ruko.cfg, the net definitions, and the
// start-up paths and flags.  Start-up and the configuration reader fill
// them in; everything below only reads them (tests set them directly).
#pragma once
#include <cstdint>

#include "core/record_list.h"

struct RecordNode;

// ---- global settings ----------------------------------------------------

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
// Fills the screen text set with the PC-98 forms (true) or the forms for
// the other machines (false).
void use_text_set(bool pc98);

// ---- net definitions ----------------------------------------------------

// One net block.  The fields lie back to back; the record is 1360 bytes,
// the step by which net records are placed in expanded memory.
constexpr int NET_RECORD_SIZE = 1360;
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
static_assert(sizeof(NetDefinition) == NET_RECORD_SIZE, "net record size");

constexpr int MAX_NETS = 22;

// The net list (NetDefinition records, see net_of in store/store.h).
extern RecordList net_list;

// Fills a record with the defaults of a new net block.
void set_net_defaults(NetDefinition* net);

// ---- start-up paths and flags -------------------------------------------

constexpr int PATH_BUFFER = 256;

extern char config_path[PATH_BUFFER];
extern int16_t start_drive;
extern char start_directory[PATH_BUFFER];
extern char temp_directory[PATH_BUFFER];   // always ends in '/'
extern const char* command_processor;      // COMSPEC, SHELL, /bin/sh
extern char title_index_path[PATH_BUFFER];
extern bool no_expanded_memory;
// true once start-up has taken over the console.
extern bool console_started;

extern const char BANNER[];
