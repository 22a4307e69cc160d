<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AbonentCell</name>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>In favorites</source>
        <translation>В избранное</translation>
    </message>
    <message>
        <source>Restore defaults</source>
        <translation>Восстановление настроек по умолчанию</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
</context>
<context>
    <name>ModalDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
</context>
<context>
    <name>SettingsWindowArea</name>
    <message>
        <source> &lt;hide&gt;</source>
        <translation> &lt;скрыть&gt;</translation>
    </message>
    <message>
        <source> &lt;show&gt;</source>
        <translation> &lt;показать&gt;</translation>
    </message>
    <message>
        <source>Abonent name</source>
        <translation>Имя абонента</translation>
    </message>
    <message>
        <source>Active server</source>
        <translation>Активный сервер</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Применить</translation>
    </message>
    <message>
        <source>Apply unsaved changes?</source>
        <translation>Применить несохраненные изменения?</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Аудио</translation>
    </message>
    <message>
        <source>Audio devices state</source>
        <translation>Состояние аудиоустройств</translation>
    </message>
    <message>
        <source>Audio input</source>
        <translation>Входное аудиоустройство</translation>
    </message>
    <message>
        <source>Audio output</source>
        <translation>Выходное аудиоустройство</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Build date</source>
        <translation>Дата сборки</translation>
    </message>
    <message>
        <source>Build full info</source>
        <translation>Сведения о сборке</translation>
    </message>
    <message>
        <source>Build release</source>
        <translation>Версия</translation>
    </message>
    <message>
        <source>Client name</source>
        <translation>Имя клиента</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Connection state</source>
        <translation>Состояние подключения</translation>
    </message>
    <message>
        <source>Desktop IP (Network 1)</source>
        <translation>IP клиента (сеть 1)</translation>
    </message>
    <message>
        <source>Desktop IP (Network 2)</source>
        <translation>IP клиента (сеть 2)</translation>
    </message>
    <message>
        <source>Desktop RTP port</source>
        <translation>RTP порт клиента</translation>
    </message>
    <message>
        <source>Download source</source>
        <translation>Загрузить исходный код</translation>
    </message>
    <message>
        <source>Enable echo canceller</source>
        <translation>Включить эхоподавление</translation>
    </message>
    <message>
        <source>Interface Language</source>
        <translation>Язык интерфейса</translation>
    </message>
    <message>
        <source>License: </source>
        <translation>Лицензия: </translation>
    </message>
    <message>
        <source>Network</source>
        <translation>Сеть</translation>
    </message>
    <message>
        <source>Playback queue size (ms)</source>
        <translation>Размер очереди воспроизведения (мс)</translation>
    </message>
    <message>
        <source>RTP stream state</source>
        <translation>Состояние RTP потока</translation>
    </message>
    <message>
        <source>Record queue size (ms)</source>
        <translation>Размер очереди записи (мс)</translation>
    </message>
    <message>
        <source>Server A IP (Network 1)</source>
        <translation>IP сервера A (сеть 1)</translation>
    </message>
    <message>
        <source>Server A IP (Network 2)</source>
        <translation>IP сервера A (сеть 2)</translation>
    </message>
    <message>
        <source>Server A JSON port</source>
        <translation>JSON порт сервера A</translation>
    </message>
    <message>
        <source>Server B IP (Network 1)</source>
        <translation>IP сервера B (сеть 1)</translation>
    </message>
    <message>
        <source>Server B IP (Network 2)</source>
        <translation>IP сервера B (сеть 2)</translation>
    </message>
    <message>
        <source>Server B JSON port</source>
        <translation>JSON порт сервера B</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Статус</translation>
    </message>
    <message>
        <source>Third-party licenses</source>
        <translation>Лицензии стороннего ПО</translation>
    </message>
    <message>
        <source>Unique abonent ID</source>
        <translation>Уникальный ИД абонента</translation>
    </message>
    <message>
        <source>Unique client ID</source>
        <translation>Уникальный ИД клиента</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
</context>
<context>
    <name>BrvDesktop::QmlBridge</name>
    <message>
        <source>Connected, active</source>
        <translation>Подключено, активно</translation>
    </message>
    <message>
        <source>Connected, inactive</source>
        <translation>Подключено, неактивно</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Отключено</translation>
    </message>
    <message>
        <source>Inactive</source>
        <translation>Неактивен</translation>
    </message>
    <message>
        <source>Input: </source>
        <translation>Вход: </translation>
    </message>
    <message>
        <source>Output: </source>
        <translation>Выход: </translation>
    </message>
    <message>
        <source>compiled against: %1, run-time: %2</source>
        <translation>версия при сборке: %1, выполняется: %2</translation>
    </message>
    <message>
        <source>error</source>
        <translation>ошибка</translation>
    </message>
</context>
</TS>
