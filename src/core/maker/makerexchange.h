#pragma once

#include "platform/httpclient.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class JobControl;

// Posts the lines on a worker thread while the caller waits; the control's Stop cancels it.
// Throws HttpError as PostFormFields does.
QCoro::Task<QString> PostFormFieldsOffThread(QString address, QStringList lines, int timeoutMs,
                                             HttpClient::Options client, JobControl &control);

// The maker's path over https and, when that fails, once more over plain http with the same
// lines. Throws the second attempt's error; a Stop is thrown at once, without a second attempt.
// `overHttp`, when given, tells whether the answer came over plain http.
QCoro::Task<QString> PostToMakerWithFallback(QString path, QStringList lines, int timeoutMs,
                                             HttpClient::Options client, JobControl &control,
                                             bool *overHttp = nullptr);
