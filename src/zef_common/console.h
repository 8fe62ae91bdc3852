// Whether a standard stream is a terminal (a console on Windows): what a
// command-line program asks before it draws a progress bar or asks a question.
#pragma once

enum class ZEF_StandardStream { input, output, error };

bool ZEF_Console_isTerminal(ZEF_StandardStream stream);
