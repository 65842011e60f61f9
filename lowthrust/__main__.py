"""Entry point: python3 -m lowthrust <command> ..."""
import sys

from lowthrust.cli import main

sys.exit(main())
