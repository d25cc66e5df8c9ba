#!/usr/bin/env bash
# Runs a Windows test program under Wine (the command after this script) and passes on its
# output with Unix line ends, so that CTest reads the list of its GoogleTest cases as it reads
# the Linux build's. The exit code is the program's.
set -o pipefail
"$@" 2>&1 | tr -d '\r'
