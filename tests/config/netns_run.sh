#!/bin/sh
# Runs a test program in a network namespace of its own: programs that read damaged input
# reach no network at all. Exit 77 (skipped) where no namespace can be made.
if unshare -rn true 2>/dev/null; then exec unshare -rn "$@"; fi
if unshare -n true 2>/dev/null; then exec unshare -n "$@"; fi
echo "netns_run: no network namespace (unshare -n refused); test skipped" >&2
exit 77
