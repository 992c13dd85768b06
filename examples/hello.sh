#!/bin/sh
# Installed with its mode kept: it runs as it is.
echo "Hello from $(basename "$(cd "$(dirname "$0")" && pwd)")."
