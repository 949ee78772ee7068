// The export from the command line.
#pragma once

// The arguments after --export: KIND PATH [NETNAME] [--force]; returns
// the exit code.  The configuration has been looked for.
int run_export_command(int count, char** arguments);
