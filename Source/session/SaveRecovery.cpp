#include "session/SaveRecovery.h"

void recoverInterruptedSaves() {}
