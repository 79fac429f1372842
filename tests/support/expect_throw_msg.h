#pragma once
// One assertion for "this statement throws that kind, with exactly this message", in the
// manner of {fmt}'s EXPECT_THROW_MSG. The messages are the system's own texts, so they are
// compared byte for byte.

#include <gtest/gtest.h>

#include <string_view>

/// Runs `statement` and fails the test unless it throws an `ExceptionType` (or a kind
/// derived from it) whose what() is exactly `message`. Another exception, or none, fails too.
#define EXPECT_THROW_MSG(statement, ExceptionType, message)                                      \
  do {                                                                                           \
    bool solarIvThrown = false;                                                                  \
    try {                                                                                        \
      statement;                                                                                 \
    } catch (const ExceptionType& solarIvError) {                                                \
      solarIvThrown = true;                                                                      \
      EXPECT_EQ(std::string_view(solarIvError.what()), std::string_view(message)) << #statement; \
    } catch (...) {                                                                              \
      solarIvThrown = true;                                                                      \
      ADD_FAILURE() << #statement " threw another kind than " #ExceptionType;                    \
    }                                                                                            \
    if (!solarIvThrown) ADD_FAILURE() << #statement " threw nothing";                            \
  } while (false)
