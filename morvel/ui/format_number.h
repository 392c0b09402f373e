#include "morvel/bolt/bolt_note.h"  // FormatNumber now lives with the bolt note that writes it.
