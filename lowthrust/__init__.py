"""Command-line front end of the low-thrust transfer planner built on the `_main` extension module."""
