// A DOS text file read in place: for a work file read whole and at
// once (the title index), where copying it through the read buffer would
// cost as much as the reading itself.
#pragma once

#include <memory>

struct DosMappedText;

// Opens the file with the rules of dos_open_descriptor and maps it (or
// reads it whole where it cannot be mapped), taking at most `most`
// bytes; nullptr when it is missing, empty or cannot be read.
DosMappedText* dos_map_text(const char* path, long most);
// The next line: the lines dos_gets with a 512-byte buffer gives (CR LF
// as one line end, Ctrl-Z ends the file, a longer line in pieces of 511
// bytes), handed out where they lie.  *text is the number of bytes of
// the line's text (the line end left out; a zero byte ends it as it
// ends a string).  At least 63 bytes after the text may be read.
// nullptr at the end.
const char* dos_mapped_line(DosMappedText* v, int* text);
void dos_unmap_text(DosMappedText* v);

struct DosMappedTextFree {
  void operator()(DosMappedText* v) const { dos_unmap_text(v); }
};
using DosMappedTextGuard = std::unique_ptr<DosMappedText, DosMappedTextFree>;
