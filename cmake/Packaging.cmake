# The Debian package velmorsalvex (scripts/package.sh builds and checks it): the three programs in
# /usr/lib/velmorsalvex with their wrappers in /usr/bin, the companion service's unit and the root
# units that install a published version when the service asks for it, the desktop
# entry and its icon, and the maintainer scripts that prepare the user, the shared folder, the
# program's database and the registry. Only the component "velmorsalvex" goes into the package:
# tests, simulators and benchmarks have no install rules of it.
set(VELMOR_PACOTE ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS VelmorSalvex velmorsalvex-cli velmorsalvex-service
        RUNTIME DESTINATION lib/velmorsalvex COMPONENT velmorsalvex)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/create-database.sh DESTINATION lib/velmorsalvex COMPONENT velmorsalvex)
install(PROGRAMS ${VELMOR_PACOTE}/velmorsalvex ${VELMOR_PACOTE}/velmorsalvex-cli DESTINATION bin COMPONENT velmorsalvex)
install(FILES ${VELMOR_PACOTE}/VelmorSalvexService.service ${VELMOR_PACOTE}/velmorsalvex-atualizacao.path
              ${VELMOR_PACOTE}/velmorsalvex-atualizacao.service DESTINATION lib/systemd/system COMPONENT velmorsalvex)
install(FILES ${VELMOR_PACOTE}/velmorsalvex.desktop DESTINATION share/applications COMPONENT velmorsalvex)
install(FILES ${VELMOR_PACOTE}/velmorsalvex.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT velmorsalvex)
# the registry is written there by the postinst, and kept by the administrator
install(DIRECTORY DESTINATION /etc/velmorsalvex COMPONENT velmorsalvex)
# the maker's APT source and key, through which the update unit installs newer versions; the
# source is a configuration file (an administrator's own repository or key stays across upgrades)
install(FILES ${VELMOR_PACOTE}/velmorsalvex.sources DESTINATION /etc/apt/sources.list.d COMPONENT velmorsalvex)
install(FILES ${VELMOR_PACOTE}/velmorsalvex-archive-keyring.asc DESTINATION share/keyrings COMPONENT velmorsalvex)

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};velmorsalvex;/")
set(CPACK_PACKAGE_NAME velmorsalvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Zarv Informática <suporte@zarv.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Backup de bancos Firebird para a Zarv Cloud")
set(CPACK_PACKAGE_DESCRIPTION "Planos de backup de bancos Firebird verificados com gfix, copiados com gbak,
provados, compactados, criptografados e enviados à Zarv Cloud; restauração dos
backups guardados na nuvem. Traz o programa VelmorSalvex, o velmorsalvex-cli e o
serviço VelmorSalvexService, que faz os backups agendados.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# what the libraries do not say: the server and its tools, Qt's Firebird driver, its window
# plugins and its Portuguese texts, and adduser for the postinst
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "firebird3.0-server, firebird3.0-utils, libqt6sql6-ibase, qt6-qpa-plugins, qt6-translations-l10n, adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VELMOR_PACOTE}/postinst ${VELMOR_PACOTE}/prerm ${VELMOR_PACOTE}/postrm
    ${VELMOR_PACOTE}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
