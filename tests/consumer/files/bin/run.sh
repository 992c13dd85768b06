#!/bin/sh
echo "Hello from the consumer project."
