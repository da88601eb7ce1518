#pragma once
// BANK as the user sees it: the command handler and the printers of its steps' reports, in
// the words BANK prints them.

#include <string>
#include <vector>

#include "bank/bank.h"

/// Prints what loading the code file at `path` gave, as BANK reports it.
void print_load_report(const std::string& path, const load_outcome& loaded);

/// Prints what packing gave, as BANK reports it.
void print_bank_report(const bank_outcome& banks);

/// Prints where the Draw numbers part from the numbers in the code files' names.
void print_numbering_gap(const numbering_gap& gap);

/// Prints what writing the dispatch source gave, as BANK reports it.
void print_dispatch_report(const outcome<void, unwritten_source>& written);

/// BANK on a sorted file list: loads the code files up to the first that fails, packs what was
/// loaded into banks beside `path` and writes the dispatch source, printing each step's report.
void make_banks(const std::vector<std::string>& files, const std::string& path,
                const std::string& name);
