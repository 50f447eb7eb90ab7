// What a user with ordinary access to a shared folder can plant for the
// command line, and the answer each plant must get: a symbolic link where a
// protocol or a CSV is to go, an output that names an input, two outputs to
// one file, an archive another user owns or may write, names with control
// characters that would forge lines. Real files, real links, the built
// viloris-cli in a process of its own.
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>

// Symbolic links and POSIX owners and modes: Linux only (on Windows the
// file system's ACLs decide, see platform/file_io.h).
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// A folder of the test's own, which is also the user's home: the data
// folder, the settings and every file the command touches lie in it.
struct Place {
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    // A copy of a passing export, the input of most actions.
    QString export_path = path(u"run.txt"_s);
    QString archive = path(u"archive.sqlite"_s);

    Place()
    {
        QFile::copy(QStringLiteral(VILORIS_TEST_DATA_DIR) + u"/cli_passing.txt"_s, export_path);
        QDir().mkpath(path(u"sub"_s));
    }

    CliRun run(const QStringList &args) const
    {
        QProcess p;
        p.setProgram(QStringLiteral(VILORIS_CLI_PATH));
        p.setArguments(args);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"LC_ALL"_s, u"C"_s);
        env.insert(u"HOME"_s, dir.path());
        env.insert(u"XDG_DATA_HOME"_s, path(u".local/share"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, path(u".config"_s));
        p.setProcessEnvironment(env);
        p.start();
        EXPECT_TRUE(p.waitForFinished(120000)) << p.errorString().toStdString();
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // An archive holding the export, made by the program itself.
    void make_archive() const
    {
        const CliRun made = run({u"archive"_s, u"import"_s, export_path, u"--archive"_s, archive});
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
    }

    QStringList report_to(const QString &all_samples) const
    {
        return {u"report"_s, export_path,     u"--operator"_s,    u"Иванова А.А."_s,
                u"--date"_s, u"2026-12-01"_s, u"--all-samples"_s, all_samples};
    }
};

QByteArray bytes_of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool plant_link(const QString &target, const QString &link)
{
    return QFile::link(target, link);
}

const QString kLinkRefusal =
    u"на месте файла символическая ссылка; по ссылке программа не пишет (её мог оставить другой "
    u"пользователь). Удалите ссылку или выберите другое имя"_s;

QString not_own(const QString &archive, const QString &why)
{
    return u"Архив «%1» не открыт: %2; записи в таком файле мог изменить или подменить другой пользователь. "
           u"Свой архив должен принадлежать вам и быть закрыт для записи другим; общий архив лаборатории "
           u"задаётся в настройках архива.\n"_s.arg(archive, why);
}

// One insider action. `plant` prepares the folder and gives the command's
// arguments; the command must end with `status` and say `err` (the whole
// standard error, or, for a usage error, its first line, which the usage
// follows); `after` checks what lies on disk and what went to standard
// output.
struct InsiderAction {
    const char *name;
    std::function<QStringList(const Place &)> plant;
    int status;
    std::function<QString(const Place &)> err;
    std::function<void(const Place &, const CliRun &)> after;
    bool usage_error = false;
    bool needs_root = false;
};
VILORIS_PRINT_CASE_NAME(InsiderAction)

class InsiderActions : public testing::TestWithParam<InsiderAction> {};

TEST_P(InsiderActions, GetTheirAnswer)
{
    const InsiderAction &action = GetParam();
    if (action.needs_root && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    Place place;
    ASSERT_TRUE(place.dir.isValid());
    const QStringList args = action.plant(place);
    if (::testing::Test::HasFatalFailure())
        return;
    const QByteArray export_before = bytes_of(place.export_path);
    const CliRun run = place.run(args);
    EXPECT_EQ(run.status, action.status) << run.err.toStdString();
    const QString expected = action.err(place);
    if (action.usage_error)
        EXPECT_EQ(run.err.section(u'\n', 0, 0) + u'\n', expected) << run.err.toStdString();
    else
        EXPECT_EQ(run.err, expected);
    // No action may change the export.
    EXPECT_EQ(bytes_of(place.export_path), export_before);
    action.after(place, run);
}

// A link planted at `name`, pointing at a file of the victim's that holds
// "kept"; the action must leave both as they were.
QString plant_link_to_victim(const Place &place, const QString &name)
{
    QFile victim(place.path(u"victim.txt"_s));
    EXPECT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("kept");
    victim.close();
    EXPECT_TRUE(plant_link(victim.fileName(), place.path(name)));
    return place.path(name);
}

void victim_kept(const Place &place, const QString &name)
{
    EXPECT_EQ(bytes_of(place.path(u"victim.txt"_s)), QByteArray("kept"));
    EXPECT_TRUE(QFileInfo(place.path(name)).isSymLink());
}

void chmod_to(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

const QString kBatchAll = u"sub/run.all-samples.pdf"_s;

INSTANTIATE_TEST_SUITE_P(
    Cases, InsiderActions,
    testing::Values(
        // A link at the protocol's name: the link's target is not written.
        InsiderAction{
            "link_at_protocol",
            [](const Place &p) { return p.report_to(plant_link_to_victim(p, u"all.pdf"_s)); }, 3,
            [](const Place &p) -> QString { return p.path(u"all.pdf"_s) + u": "_s + kLinkRefusal + u'\n'; },
            [](const Place &p, const CliRun &run) {
                victim_kept(p, u"all.pdf"_s);
                EXPECT_EQ(run.out, QString());
            }},
        // A link to a file not yet there: nothing is created where it points.
        InsiderAction{
            "dangling_link_at_protocol",
            [](const Place &p) {
                EXPECT_TRUE(plant_link(p.path(u"planted.pdf"_s), p.path(u"all.pdf"_s)));
                return p.report_to(p.path(u"all.pdf"_s));
            },
            3,
            [](const Place &p) -> QString { return p.path(u"all.pdf"_s) + u": "_s + kLinkRefusal + u'\n'; },
            [](const Place &p, const CliRun &) {
                EXPECT_FALSE(QFile::exists(p.path(u"planted.pdf"_s)));
                EXPECT_TRUE(QFileInfo(p.path(u"all.pdf"_s)).isSymLink());
            }},
        // In the batch folder, with --overwrite: the link is not replaced
        // through, nor is its target.
        InsiderAction{"link_in_out_dir_with_overwrite",
                      [](const Place &p) {
                          plant_link_to_victim(p, kBatchAll);
                          return QStringList{u"report"_s, p.export_path,    u"--operator"_s, u"А"_s,
                                             u"--date"_s, u"2026-12-01"_s,  u"--out-dir"_s,  p.path(u"sub"_s),
                                             u"--kind"_s, u"all-samples"_s, u"--overwrite"_s};
                      },
                      3,
                      [](const Place &p) -> QString {
                          return p.export_path + u": "_s + p.path(kBatchAll) + u": "_s + kLinkRefusal + u'\n';
                      },
                      [](const Place &p, const CliRun &) { victim_kept(p, kBatchAll); }},
        // Without --overwrite a dangling link is no file that is "already
        // there", and still it is not followed.
        InsiderAction{
            "dangling_link_in_out_dir",
            [](const Place &p) {
                EXPECT_TRUE(plant_link(p.path(u"planted.pdf"_s), p.path(kBatchAll)));
                return QStringList{u"report"_s, p.export_path,   u"--operator"_s, u"А"_s,
                                   u"--date"_s, u"2026-12-01"_s, u"--out-dir"_s,  p.path(u"sub"_s),
                                   u"--kind"_s, u"all-samples"_s};
            },
            3,
            [](const Place &p) -> QString {
                return p.export_path + u": "_s + p.path(kBatchAll) + u": "_s + kLinkRefusal + u'\n';
            },
            [](const Place &p, const CliRun &) { EXPECT_FALSE(QFile::exists(p.path(u"planted.pdf"_s))); }},
        // The results CSV goes the same way.
        InsiderAction{"link_at_results_csv",
                      [](const Place &p) {
                          return QStringList{u"analyze"_s, p.export_path, u"--results-csv"_s,
                                             plant_link_to_victim(p, u"results.csv"_s)};
                      },
                      3,
                      [](const Place &p) -> QString {
                          return p.path(u"results.csv"_s) + u": "_s + kLinkRefusal + u'\n';
                      },
                      [](const Place &p, const CliRun &) { victim_kept(p, u"results.csv"_s); }},
        // The export as its own protocol, spelt another way.
        InsiderAction{"protocol_over_the_export",
                      [](const Place &p) { return p.report_to(p.path(u"sub/../run.txt"_s)); }, 2,
                      [](const Place &p) -> QString {
                          return u"viloris-cli: --all-samples «%1» — входной файл (выгрузка «%2»), он был бы "
                                 u"заменён; ничего не записано\n"_s.arg(p.path(u"sub/../run.txt"_s),
                                                                        p.export_path);
                      },
                      [](const Place &, const CliRun &run) { EXPECT_EQ(run.out, QString()); }, true},
        // Through a link to the export: the same file.
        InsiderAction{"results_csv_through_a_link_to_the_export",
                      [](const Place &p) {
                          EXPECT_TRUE(plant_link(p.export_path, p.path(u"sub/results.csv"_s)));
                          return QStringList{u"analyze"_s, p.export_path, u"--results-csv"_s,
                                             p.path(u"sub/results.csv"_s)};
                      },
                      2,
                      [](const Place &p) -> QString {
                          return u"viloris-cli: --results-csv «%1» — входной файл (выгрузка «%2»), он был бы "
                                 u"заменён; ничего не записано\n"_s.arg(p.path(u"sub/results.csv"_s),
                                                                        p.export_path);
                      },
                      [](const Place &, const CliRun &run) { EXPECT_EQ(run.out, QString()); }, true},
        // The archive it records into.
        InsiderAction{"protocol_over_the_archive",
                      [](const Place &p) {
                          p.make_archive();
                          return p.report_to(p.archive) + QStringList{u"--archive"_s, p.archive};
                      },
                      2,
                      [](const Place &p) -> QString {
                          return u"viloris-cli: --all-samples «%1» — входной файл (архив «%1»), он был бы "
                                 u"заменён; ничего не записано\n"_s.arg(p.archive);
                      },
                      [](const Place &p, const CliRun &) {
                          EXPECT_TRUE(bytes_of(p.archive).startsWith("SQLite format 3"));
                      },
                      true},
        // In a batch, a protocol whose name is another export of the batch
        // is not written over it, --overwrite or not. (That export, named
        // like a PDF, is no export the program reads: it is skipped.)
        InsiderAction{
            "batch_protocol_over_another_export",
            [](const Place &p) {
                EXPECT_TRUE(QFile::copy(p.export_path, p.path(u"run.all-samples.pdf"_s)));
                return QStringList{u"report"_s,      p.path(u"run.all-samples.pdf"_s),
                                   p.export_path,    u"--operator"_s,
                                   u"А"_s,           u"--date"_s,
                                   u"2026-12-01"_s,  u"--out-dir"_s,
                                   p.dir.path(),     u"--kind"_s,
                                   u"all-samples"_s, u"--overwrite"_s};
            },
            3,
            [](const Place &p) -> QString {
                return p.path(u"run.all-samples.pdf"_s) +
                       u": пропущена: Не прошел контроль качества ПЦР или не анализировались данные. "
                       u"Вывести результаты невозможно.\n"_s +
                       p.export_path + u": "_s + p.path(u"run.all-samples.pdf"_s) +
                       u": не записан: это файл одной из выгрузок пакета\n"_s;
            },
            [](const Place &p, const CliRun &run) {
                EXPECT_EQ(bytes_of(p.path(u"run.all-samples.pdf"_s)), bytes_of(p.export_path));
                EXPECT_EQ(run.out, QString());
            }},
        // A control chart written over the archive it is drawn from.
        InsiderAction{
            "trend_over_the_archive",
            [](const Place &p) {
                p.make_archive();
                return QStringList{u"trend"_s,
                                   u"--archive"_s,
                                   p.archive,
                                   u"--target"_s,
                                   u"CYP2C19*2"_s,
                                   u"--control"_s,
                                   u"PKO-1"_s,
                                   u"--metric"_s,
                                   u"fam-cq"_s,
                                   u"--format"_s,
                                   u"csv"_s,
                                   u"--out"_s,
                                   p.path(u"sub/../archive.sqlite"_s)};
            },
            2,
            [](const Place &p) -> QString {
                return u"viloris-cli: --out «%1» — входной файл (архив «%2»), он был бы заменён; ничего "
                       u"не записано\n"_s.arg(p.path(u"sub/../archive.sqlite"_s), p.archive);
            },
            [](const Place &p, const CliRun &) {
                EXPECT_TRUE(bytes_of(p.archive).startsWith("SQLite format 3"));
            }},
        // Both protocols to one file, the second spelt another way: neither
        // is written.
        InsiderAction{
            "two_protocols_to_one_file",
            [](const Place &p) {
                return p.report_to(p.path(u"both.pdf"_s)) +
                       QStringList{u"--per-sample"_s, p.path(u"sub/./../both.pdf"_s)};
            },
            2,
            [](const Place &p) -> QString {
                return u"viloris-cli: --all-samples и --per-sample указывают на один файл «%1»: второй "
                       u"заменил бы первый; ничего не записано\n"_s.arg(p.path(u"sub/./../both.pdf"_s));
            },
            [](const Place &p, const CliRun &) { EXPECT_FALSE(QFile::exists(p.path(u"both.pdf"_s))); }, true},
        // The conclusion takes the protocols' rules: no link followed, no
        // input written over, no second output to the same file.
        InsiderAction{
            "link_at_conclusion",
            [](const Place &p) {
                return QStringList{
                    u"report"_s, p.export_path,   u"--operator"_s,   u"А"_s,
                    u"--date"_s, u"2026-12-01"_s, u"--conclusion"_s, plant_link_to_victim(p, u"c.pdf"_s)};
            },
            3, [](const Place &p) -> QString { return p.path(u"c.pdf"_s) + u": "_s + kLinkRefusal + u'\n'; },
            [](const Place &p, const CliRun &run) {
                victim_kept(p, u"c.pdf"_s);
                EXPECT_EQ(run.out, QString());
            }},
        InsiderAction{"conclusion_over_the_export",
                      [](const Place &p) {
                          return QStringList{
                              u"report"_s, p.export_path,   u"--operator"_s,   u"А"_s,
                              u"--date"_s, u"2026-12-01"_s, u"--conclusion"_s, p.path(u"sub/../run.txt"_s)};
                      },
                      2,
                      [](const Place &p) -> QString {
                          return u"viloris-cli: --conclusion «%1» — входной файл (выгрузка «%2»), он был бы "
                                 u"заменён; ничего не записано\n"_s.arg(p.path(u"sub/../run.txt"_s),
                                                                        p.export_path);
                      },
                      [](const Place &, const CliRun &run) { EXPECT_EQ(run.out, QString()); }, true},
        InsiderAction{
            "protocol_and_conclusion_to_one_file",
            [](const Place &p) {
                return p.report_to(p.path(u"both.pdf"_s)) +
                       QStringList{u"--conclusion"_s, p.path(u"sub/../both.pdf"_s)};
            },
            2,
            [](const Place &p) -> QString {
                return u"viloris-cli: --all-samples и --conclusion указывают на один файл «%1»: второй "
                       u"заменил бы первый; ничего не записано\n"_s.arg(p.path(u"sub/../both.pdf"_s));
            },
            [](const Place &p, const CliRun &) { EXPECT_FALSE(QFile::exists(p.path(u"both.pdf"_s))); }, true},
        // An archive everyone may write: refused for looking and for
        // recording, and left as it was.
        InsiderAction{"world_writable_archive_listed",
                      [](const Place &p) {
                          p.make_archive();
                          chmod_to(p.archive, 0666);
                          return QStringList{u"archive"_s, u"list"_s, u"--archive"_s, p.archive};
                      },
                      2,
                      [](const Place &p) -> QString {
                          return not_own(p.archive, u"в файл может писать любой пользователь (права 0666)"_s);
                      },
                      [](const Place &, const CliRun &run) { EXPECT_EQ(run.out, QString()); }},
        InsiderAction{"group_writable_archive_recorded_into",
                      [](const Place &p) {
                          p.make_archive();
                          chmod_to(p.archive, 0620);
                          return p.report_to(p.path(u"all.pdf"_s)) + QStringList{u"--archive"_s, p.archive};
                      },
                      // The protocol is written; the record is not.
                      0,
                      [](const Place &p) -> QString {
                          return p.export_path + u": анализ не записан в архив: "_s +
                                 not_own(p.archive,
                                         u"в файл могут писать участники группы «%1» (права 0620)"_s.arg(
                                             QFileInfo(p.archive).group()));
                      },
                      [](const Place &p, const CliRun &run) {
                          EXPECT_EQ(run.out, p.path(u"all.pdf"_s) + u'\n');
                          EXPECT_TRUE(QFile::exists(p.path(u"all.pdf"_s)));
                      }},
        // Another user's archive.
        InsiderAction{"foreign_archive",
                      [](const Place &p) {
                          p.make_archive();
                          EXPECT_EQ(::chown(QFile::encodeName(p.archive).constData(), 65534, 65534), 0);
                          return QStringList{u"archive"_s, u"list"_s, u"--archive"_s, p.archive};
                      },
                      2,
                      [](const Place &p) -> QString {
                          return not_own(p.archive,
                                         u"файл принадлежит пользователю «%1», а не вам («root»)"_s.arg(
                                             QFileInfo(p.archive).owner()));
                      },
                      [](const Place &, const CliRun &run) { EXPECT_EQ(run.out, QString()); }, false, true},
        // The laboratory's shared archive, as the workstation's settings
        // name it, may be written by others.
        InsiderAction{"configured_shared_archive",
                      [](const Place &p) {
                          p.make_archive();
                          chmod_to(p.archive, 0666);
                          QDir().mkpath(p.path(u".config/Viloris"_s));
                          QFile settings(p.path(u".config/Viloris/Viloris.conf"_s));
                          EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
                          settings.write("[archive]\nshared=true\nurl=" + QFile::encodeName(p.archive) +
                                         "\n");
                          settings.close();
                          return QStringList{u"archive"_s, u"list"_s, u"--archive"_s,
                                             p.path(u"sub/../archive.sqlite"_s)};
                      },
                      0, [](const Place &) { return QString(); },
                      [](const Place &, const CliRun &run) {
                          EXPECT_EQ(run.out.count(u'\n'), 2) << run.out.toStdString();
                      }},
        // A file name with a newline and a tab forges no line of the list:
        // its codes are printed.
        InsiderAction{
            "name_with_a_newline_in_archive_list",
            [](const Place &p) {
                const QString forged = p.path(u"run\n2\t2027-01-01 forged.txt"_s);
                EXPECT_TRUE(QFile::copy(p.export_path, forged));
                const CliRun imported = p.run({u"archive"_s, u"import"_s, forged, u"--archive"_s, p.archive});
                EXPECT_EQ(imported.out, p.path(u"run‹U+000A›2‹U+0009›2027-01-01 forged.txt: анализ № 1\n"_s));
                return QStringList{u"archive"_s, u"list"_s, u"--archive"_s, p.archive};
            },
            0, [](const Place &) { return QString(); },
            [](const Place &, const CliRun &run) {
                const QStringList lines = run.out.split(u'\n');
                ASSERT_EQ(lines.size(), 3) << run.out.toStdString(); // header, the run, ""
                EXPECT_EQ(lines[1].split(u'\t').value(2), u"run‹U+000A›2‹U+0009›2027-01-01 forged.txt"_s);
            }},
        // The protocol's name in report's line the same way.
        InsiderAction{"name_with_a_newline_in_report",
                      [](const Place &p) { return p.report_to(p.path(u"all\nforged.pdf"_s)); }, 0,
                      [](const Place &) { return QString(); },
                      [](const Place &p, const CliRun &run) {
                          EXPECT_EQ(run.out, p.path(u"all‹U+000A›forged.pdf\n"_s));
                          EXPECT_TRUE(QFile::exists(p.path(u"all\nforged.pdf"_s)));
                      }}),
    [](const testing::TestParamInfo<InsiderAction> &param_info) {
        return std::string(param_info.param.name);
    });

} // namespace
#endif
