#pragma once
// What the terminal prompt offers beside the command loop: the words Tab completes, the help
// page of each word, and the question before an exit would lose unsaved counts.
#include <string>
#include <vector>

namespace daq {

struct Daq;

// Gives the console the candidates of Tab completion and the test for "at the prompt" (where
// Ctrl-D on an empty line is "exit").
void connect_console(Daq& d);

// The candidates for the word being completed, given the line before it: command words,
// names of text definitions and RUMP arrays and scripts at the start of a line; help topics
// after "help"; handler names after "loadint"; array names anywhere else.
std::vector<std::string> completion_candidates(Daq& d, const std::string& before, const std::string& word);

// The page a help topic is on: a command word's other spelling shares its page ("def" is on
// "define"'s), and the words that cannot name a file have one ("{" and "}" on "blocks").
std::string help_page_of(const std::string& topic);
// The topics the help folder has pages for.
std::vector<std::string> help_topics();
// Shows the help page of a topic as the help command does.
void show_help(Daq& d, const char* topic);

// At the keyboard of a terminal, when arrays hold counts not saved since they changed: lists
// them and asks "Exit and lose them? (Y|N)". True when the exit may go on (always for scripts,
// replays in them and piped input).
bool exit_confirmed(Daq& d);

}  // namespace daq
