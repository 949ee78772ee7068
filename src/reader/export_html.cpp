#include "reader/export.h"
int export_html(const ExportRequest&) { return 2; }
