"""The objectives a transfer can have, as the extension's registry gives them: the one place of the package that
knows them."""
import _main

# Names of the objectives, what a transfer minimises, and their codes: "time" (the time of flight, the default) and
# "propellant" (the propellant, at the imposed time of flight duration_days).
OBJECTIVES = {name: entry["code"] for name, entry in _main.OBJECTIVE_ENTRIES.items()}
DEFAULT_OBJECTIVE = next(iter(OBJECTIVES))


def imposes_duration(objective):
    """Whether the objective's problem gives the time of flight (duration_days)."""
    return _main.OBJECTIVE_ENTRIES[objective]["imposes_duration"]


def as_adjective(objective):
    """The objective's meaning before a noun: "minimum-propellant"."""
    return _main.OBJECTIVE_ENTRIES[objective]["meaning"].replace(" ", "-")
