// The export from the command line.
#pragma once

// argv is "ruko --export KIND PATH [NETNAME] [--force]"; returns the
// exit code.
int run_export_command(int argc, char** argv);
