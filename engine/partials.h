// Numerical derivatives of the model functions.
//
// No model has analytic derivatives: each PARTIALSk estimates dy/da(j) for
// every parameter j = 1..ma (held ones too) by a central difference whose
// step is adapted once (see CentralDifference in partials.cpp).
#pragma once

#include "core/array.h"
#include "engine/models.h"

namespace kv {

// The derivative of the model value at point i with respect to a(j).
// trial must equal a in elements 1..ma on entry; it is equal again on
// return. y0 is the model value at a. stepScale multiplies the step the
// rule settles on (engine/step_rule.h; 1 but where the fit loop goes on
// with shorter steps, fit/fit_loop.h).
double CentralDifference(const ModelInfo& model, const FitProblem& pr, long i, const Array<double>& a,
                         Array<double>& trial, long j, double y0, double stepScale = 1.0);

// dyda(1..ma) for point i with the derivative routine of the problem's
// model. x and ymod are accepted for the classic argument list and not read.
void ModelPartials(const FitProblem& pr, double x, const Array<double>& a, double ymod, Array<double>& dyda,
                   int ma, long i, double stepScale = 1.0);

void PARTIALS0(const FitProblem& pr, double x, const Array<double>& a, double ymod, Array<double>& dyda,
               int ma, long i);
void PARTIALS1(const FitProblem& pr, double x, const Array<double>& a, double ymod, Array<double>& dyda,
               int ma, long i);
void PARTIALS2(const FitProblem& pr, double x, const Array<double>& a, double ymod, Array<double>& dyda,
               int ma, long i);
void PARTIALS3(const FitProblem& pr, double x, const Array<double>& a, double ymod, Array<double>& dyda,
               int ma, long i);
void PARTIALS5(const FitProblem& pr, double x, const Array<double>& a, double ymod, Array<double>& dyda,
               int ma, long i);
void PARTIALS6(const FitProblem& pr, double x, const Array<double>& a, double ymod, Array<double>& dyda,
               int ma, long i);
void PARTIALS7(const FitProblem& pr, double x, const Array<double>& a, double ymod, Array<double>& dyda,
               int ma, long i);
void PARTIALS8(const FitProblem& pr, double x, const Array<double>& a, double ymod, Array<double>& dyda,
               int ma, long i);
void PARTIALS9(const FitProblem& pr, double x, const Array<double>& a, double ymod, Array<double>& dyda,
               int ma, long i);
void PARTIALS10(const FitProblem& pr, double x, const Array<double>& a, double ymod, Array<double>& dyda,
                int ma, long i);
void PARTIALS11(const FitProblem& pr, double x, const Array<double>& a, double ymod, Array<double>& dyda,
                int ma, long i);

}  // namespace kv
