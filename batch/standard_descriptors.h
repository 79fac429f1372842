#pragma once
// What the process does with its standard descriptors before anything else, and how it
// ends when standard output has lost its reader.

namespace solar {

/// Puts /dev/null, opened the wrong way round, on each of descriptors 0, 1 and 2 that is
/// closed. Otherwise the first file the command opens (a table, a listing's temporary file)
/// would get that number, and the rows meant for standard output would go into it; now a
/// write to a closed standard output fails with EBADF, as it would have, and a read of a
/// closed standard input fails too. Call once, before any file is opened.
void ReserveStandardDescriptors();

/// Ends the process as SIGPIPE ends it, the conventional way for a command whose standard
/// output has no reader left: restores SIGPIPE's default action and raises it. Returns
/// where SIGPIPE is ignored (the parent started the process so), for the caller to exit
/// with status 141 (128 + SIGPIPE) without a word.
void EndAsBrokenPipe();

}  // namespace solar
