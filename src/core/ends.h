// The three ways the program ends, defined by start-up
// (startup/shutdown.cpp): every failure that cannot be handled where it
// occurs ends the program through them, from any layer.
//
// They have C names, so that a harness can put its own in their place by
// name (the fuzz targets link with --wrap=fatal_exit ...) whatever their
// parameters.
#pragma once

extern "C" {
[[noreturn]] void fatal_exit();
[[noreturn]] void final_exit(int code);
[[noreturn]] void out_of_memory();
}
