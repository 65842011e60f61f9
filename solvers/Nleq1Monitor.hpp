#pragma once

// Print formats of the damped Newton solver (NLEQ1): iteration monitor, debug blocks, scaling table, solution
// output, statistics and workspace errors. Everything goes to the message channel (detail level); the caller decides by
// the levels whether a line is due, except where a format itself depends on the level.
class Nleq1Monitor {
public:
    // mixedOutput frames the monitor lines because solution output shares their unit.
    Nleq1Monitor(int n, int monLevel, int solLevel, bool mixedOutput, int solFormat);

    void header() const;
    // Newton step line; the damping factor is shown only at level 2 after step 0.
    void iterateLine(long step, double normf, double normx, double fc, int rank1Count) const;
    // Trial point of the damping loop; mark '*' or '+'.
    void trialLine(long step, double normf, char mark, double normx, double fc) const;
    static void functionNotEvaluated(long step, double fc, int rank1Count);
    static void notAccepted(long step, double fc, int rank1Count);
    static void restrictionIncreaseApriori();
    static void restrictionDecreaseApriori();
    static void restrictionDecreaseAposteriori();
    static void restrictionDecreaseFunction();

    static void orderBlock(int iconv, double alpha, double constAlpha, double constLin, double alphaPost,
                           double alphaCheck);
    static void aPosteriori(double fccor, double fc, double dmycor, double fcnump, double fcdnm);
    static void aPriori(double fcpri, double fc, double fca, double dmypri, double fcnump, double fcdnm);
    static void corrector(double fccor, double fc, double dmycor, double fcnumk, double fcdnm, double fca);
    static void correctorSetting(int which, double fc);
    void scalingTable(const double* x, const double* scal) const;

    // Solution output of v: mode 1 initial, 2 intermediate, 3 solution, 4 final values.
    void solution(int mode, const double* v, long step, double resLevel, double natLevel) const;

    static void statistics(long iterations, long correctorSteps, long rejectedRank1, long jacobians, long functions,
                           long functionsForJacobian);
    // Workspace-error block: the real workspace is reported when realNeeded > realLength, the integer one when
    // intLength < intNeeded.
    static void workspaceError(int realLength, int realNeeded, int intLength, int intNeeded);

private:
    int n;
    int monLevel;
    int solLevel;
    bool mixedOutput;
    int solFormat;
};
