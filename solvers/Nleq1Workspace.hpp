#pragma once

// Positions of the damped Newton solver's option array IOPT and of its integer and real workspaces. Positions count
// from 1, as the option tables do: the value at position p of an array a is a[p - 1].
namespace nleq1 {

// IOPT: positions 1 .. 29 are range-checked, 30 .. 50 are not.
namespace iopt {
constexpr int RESUME = 1;
constexpr int STEPWISE = 2;
constexpr int JACSOURCE = 3;
constexpr int MSTOR = 4;
constexpr int LOWERBAND = 6;
constexpr int UPPERBAND = 7;
constexpr int FIXEDSCALE = 9;
constexpr int ERRLEVEL = 11;
constexpr int ERRUNIT = 12;
constexpr int MONLEVEL = 13;
constexpr int MONUNIT = 14;
constexpr int SOLLEVEL = 15;
constexpr int SOLUNIT = 16;
constexpr int TIMLEVEL = 19;
constexpr int TIMUNIT = 20;
constexpr int lastChecked = 29;
constexpr int PROBTYPE = 31;
constexpr int RANK1 = 32;
constexpr int ORDINARY = 33;
constexpr int SIMPLIFIED = 34;
constexpr int NOROWSCALE = 35;
constexpr int BOUNDDAMP = 38;
constexpr int ORDERMON = 39;
constexpr int SOLFORMAT = 46;
constexpr int length = 50;
} // namespace iopt

// Integer workspace intWork.
namespace iwk {
constexpr int ITERCOUNT = 1;
constexpr int CORRCOUNT = 3;
constexpr int FCNCOUNT = 4;
constexpr int JACCOUNT = 5;
constexpr int JACFCNCOUNT = 8;
constexpr int REJECTCOUNT = 9;
constexpr int IDENT = 12;
constexpr int FIRSTINT = 16;  // first integer position of the linear solver's area
constexpr int FIRSTREAL = 17; // during the run: first free real position; after it: first position of scal
constexpr int LASTINT = 18;   // last integer position used
constexpr int LASTREAL = 19;  // last real position used by the arrays
constexpr int FAILVALUE = 23;
constexpr int NITMAX = 31;
constexpr int RANK1COUNT = 33;
constexpr int MAXRANK1 = 36;
// Iteration state kept between the calls of a stepwise run.
constexpr int ICONV = 41;
constexpr int SLOWDOWN = 42;
constexpr int NEWJACOBIAN = 43;
constexpr int SCALED = 44;
constexpr int reserved = 50; // positions the solver keeps for itself; the pivots follow
} // namespace iwk

// Real workspace realWork.
namespace rwk {
constexpr int CORRMAX = 17;
constexpr int NATLEVEL = 18;
constexpr int RESLEVEL = 19;
constexpr int FCBOUND = 20;
constexpr int FCSTART = 21;
constexpr int FCMIN = 22;
constexpr int SIGMA = 23;
constexpr int SIGMACOR = 24;
constexpr int DIFFREL = 26;
constexpr int DIFFMIN = 27;
constexpr int FBTARGET = 28;
constexpr int FBINIT = 29;
// Iteration state kept between the calls of a stepwise run.
constexpr int FCAKEEP = 31;
constexpr int FCMON = 32;
constexpr int LEVELHIST = 33; // three values
constexpr int CONSTLIN = 36;
constexpr int CONSTLINPREV = 37;
constexpr int ALPHA = 38;
constexpr int ALPHAPOST = 39;
constexpr int ALPHAMIN = 40;
constexpr int CONSTALPHA = 41;
constexpr int CONSTALPHAPREV = 42;
constexpr int FCLAST = 51;
constexpr int FCA = 52;
constexpr int FCPRI = 53;
constexpr int DMYCOR = 54;
constexpr int reserved = 60; // the arrays start after this position
} // namespace rwk

constexpr int identification = 21112300;

} // namespace nleq1
