#pragma once
// Restores saves whose writing was interrupted; there are no saves yet, so it does nothing.
void recoverInterruptedSaves();
