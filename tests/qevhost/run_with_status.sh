#!/bin/sh
# Runs a command with its error output merged and prints its exit status last, for tests whose
# expected output includes the status (ctest ignores the status once it matches output).
"$@" 2>&1
echo "exit $?"
