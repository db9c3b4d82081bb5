// The user's favourite modules (table MySeting of the company database).
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class IKQW;

struct FavouriteModule {
    QString moduleId;
    QString moduleName;
    QString moduleClass;
};

// The user's favourites that are displayed modules of the application.
std::vector<FavouriteModule> ReadFavourites(IKQW &proxy, const QString &companyDb, const QString &systemDb,
                                            const QString &user, const QString &appName);
// The displayed modules of the application on which the user holds any right,
// own or through a group.
std::vector<FavouriteModule> ReadChoosableModules(IKQW &proxy, const QString &companyDb, const QString &systemDb,
                                                  const QString &user, const QString &appName);
// Removes and adds the user's favourites in one transactional call, leaving
// the others stored as they are; a module stored already is not added twice.
// False when the server did not take it (nothing changed then).
bool SaveFavourites(IKQW &proxy, const QString &companyDb, const QString &user, const QStringList &added,
                    const QStringList &removed);
