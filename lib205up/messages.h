// lib205up's messages: every line goes through wn_printf into wn0.
#pragma once

// Prints one formatted line (the format ends with its new line) into wn0.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The line of the library message table for a kit error number ("%s" and a new line); a
// number without a line gets "Error number N".
void say_library_message(int kit_error);

extern const char* const kBanner[4];
