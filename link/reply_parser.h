#pragma once

// Forgets a half-collected reply (window, frame flag, expected length), as after a timeout.
void ResetReplyParser();
